# The poor starts of bench/poor_starts.sh, shared with the scripts that fit
# from them (bench/same_results_mpi.sh): sourced with root (the repository)
# and build (the build folder with -DTARVEX_BUILD_BENCH=ON) set.

# The starts of a model, one per line: label|options|fixef lines (";"
# between them). Options: "--omega F", "--sigma F" (factors of omega and of
# every residual deviation), "--sigma-values 'v ...'" (each residual
# deviation).
third() { awk -v v="$1" -v onlog="$2" 'BEGIN { printf "%.10g", onlog ? v - log(3) : v / 3 }'; }
starts() {  # model
  local m=${1%%@*} held="tvlKe0,-0.5,-0.5,-0.5"
  if [ "$m" = it2sheld-held ]; then echo "model's||$held"; else echo "model's||"; fi
  case $m in
    two)
      echo "CEps*0.01|--sigma 0.01|"
      echo "CEps*100|--sigma 100|"
      echo "CMult*0.01||CMult,0,0.001,"
      echo "CMult*100||CMult,0,10,"
      echo "errors*0.01|--sigma 0.01|CMult,0,0.001,"
      echo "errors*100|--sigma 100|CMult,0,10,"
      echo "thetas/3||tvlCl,,$(third 1.6 1);tvlV1,,$(third 2.3 1);tvlQ,,$(third 1.1 1);tvlV2,,$(third 3.0 1);CMult,0,$(third 0.1 0),"
      echo "tvlV2*20||tvlV2,,5.9957,"
      echo "tvlV2/20||tvlV2,,0.0043,"
      echo "omega*1e-4|--omega 1e-4|"
      echo "omega*100|--omega 100|" ;;
    hill)
      echo "CEps*0.01|--sigma 0.01|"
      echo "CEps*100|--sigma 100|"
      echo "thetas/3||tvlE0,,$(third 2.3 1);tvlEmax,,$(third 3.9 1);tvlEC50,,$(third 1.6 1);tvlGam,,$(third 0.7 1)"
      echo "tvlEC50*20||tvlEC50,,4.5957,"
      echo "tvlEC50/20||tvlEC50,,-1.3957,"
      echo "omega*1e-4|--omega 1e-4|"
      echo "omega*100|--omega 100|" ;;
    it2sheld)  # residual deviations: EEps 2, CEps 0.2
      echo "CEps*0.01|--sigma-values '2 0.002'|"
      echo "CEps*100|--sigma-values '2 20'|"
      echo "EEps*0.01|--sigma-values '0.02 0.2'|"
      echo "EEps*100|--sigma-values '200 0.2'|"
      echo "errors*0.01|--sigma 0.01|"
      echo "errors*100|--sigma 100|"
      echo "thetas/3||tvlKa,,$(third 0.2 1);tvlCl,,$(third 1 1);tvlV,,$(third 3.2 1);tvlKe0,,$(third -0.5 1);tvE0,,$(third 8 0);tvEmax,,$(third 40 0);tvlEC50,,$(third 0.5 1)"
      echo "tvlCl*20||tvlCl,,3.9957,"
      echo "tvlCl/20||tvlCl,,-1.9957,"
      # Its covariance of nlCl and nlV is frozen at 0.02: omega's starts keep
      # it (a factor on the whole of omega would change the model), and the
      # low one takes their variances to 0.021, the least that leaves it
      # positive definite, nlEC50's to 1e-4 of the model's.
      echo "omega low|--omega-values '0.021 0.02 0.021 0 0 1e-5'|"
      echo "omega*100|--omega-values '10 0.02 10 0 0 10'|" ;;
    it2sheld-held)  # tvlKe0 held at its start: a model of its own, with its own optimum
      echo "CEps*0.01|--sigma-values '2 0.002'|$held"
      echo "thetas/3||$held;tvlKa,,$(third 0.2 1);tvlCl,,$(third 1 1);tvlV,,$(third 3.2 1);tvE0,,$(third 8 0);tvEmax,,$(third 40 0);tvlEC50,,$(third 0.5 1)" ;;
    *)
      local t20 t0 tdiv
      case $m in
        theoph) t20="tvlKa,,3.4957," t0="tvlCl,,0.005," ;;           # 0.5 + ln 20
        sleepstudy) t20="tvb1,,200," t0="tvb0,,0.005," ;;            # 10 x 20
        oralwt) t20="tvlV,,6.3957," t0="tvlCl,,0.005," ;;            # 3.4 + ln 20
        phenobarb) t20="tvlV,,2.9957," t0="tvlCl,,0.005," ;;         # 0 + ln 20
        emax) t20="tvE0,,800," t0="tvlEC50,,0.005," tdiv="tvlEmax,,1.0043," ;;
        ivwt | ivwt12) t20="tvlV,,5.9957," t0="tvlCl,,0.005," tdiv="tvlCl,,-1.7957," ;;
        pk2oral) t20="tvlV,,6.2957," t0="tvlCl,,0.005," tdiv="tvlCl,,-1.4957," ;;
      esac
      echo "omega*1e-5|--omega 1e-5|"
      echo "omega*100|--omega 100|"
      echo "theta*20||$t20"
      echo "theta~0||$t0"
      echo "CEps*0.01|--sigma 0.01|"
      echo "CEps*100|--sigma 100|"
      [ -n "${tdiv:-}" ] && echo "theta/20||$tdiv" ;;
  esac
  return 0
}

# Per model: the executable, and the column definitions and data.
model_files() {  # model -> "exe|cols|data"
  local m=${1%%@*} data
  data=$root/tests/models/$m/data.csv
  [ "$m" = ivwt12 ] && m=ivwt data=$root/tests/models/ivwt/ivwt12.csv
  [ "$m" = it2sheld-held ] && m=it2sheld data=$root/tests/models/it2sheld/data.csv
  [ "$1" != "${1#*@}" ] && data=${1#*@}
  echo "$build/bench/poor_start_run_$m|$root/tests/models/$m/cols.txt|$data"
}
user_model() { case ${1%%@*} in emax | ivwt | ivwt12 | pk2oral | two | hill) return 0 ;; esac; return 1; }

# One option of a start: its words for poor_start_run_<model> appended to the
# caller's array exeopts, and what a user's model reads from the environment
# instead to envs; false for an option of no start.
start_option() {  # option value
  case $1 in
    --omega) exeopts+=("$1" "$2"); envs+=("START_OMEGA_FACTOR=$2") ;;
    --sigma) exeopts+=("$1" "$2"); envs+=("START_SIGMA_FACTOR=$2") ;;
    --sigma-values) exeopts+=("$1" "$2"); envs+=("START_SIGMA=$2") ;;
    --omega-values) exeopts+=("$1" "$2") ;;
    *) return 1 ;;
  esac
}
