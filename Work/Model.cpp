// The compiled model of this build: its generated source takes the place of
// this file.
