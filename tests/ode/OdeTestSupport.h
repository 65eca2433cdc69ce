/*
 * Puts each test into its own directory under /tmp, so relative names such as fort.27 resolve
 * there, then closes the message unit and zeroes the shared counters. On the way out the unit is
 * closed before the directory is left and deleted.
 */
#pragma once
// Shared helpers of the ODE tests: a fresh working directory per test, and
// the process-wide solver state reset around it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ode/MessageUnit.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"

class InTempDir : public testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    m_oldDir = cwd;
    char tmpl[] = "/tmp/tarvex_ode_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    odemsg::Close();
    numprintederrors = 0;
    odeerrorindex = 0;
    myid = 0;
  }
  void TearDown() override {
    odemsg::Close();
    ASSERT_EQ(chdir(m_oldDir.c_str()), 0);
    std::string cmd = "rm -rf '" + m_dir + "'";
    (void)std::system(cmd.c_str());
  }
  // A file that cannot be opened reads as an empty string, so use Exists where absence matters.
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool Exists(const std::string& name) { return std::ifstream(name).good(); }
  std::string m_dir;
  std::string m_oldDir;
};
