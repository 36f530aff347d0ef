// Silence of the checks, for every test program of the checked build.
//
// Linked into each test program when the table is built with its misuse
// checks: a test during which the table recorded a check message in the
// system log fails, unless the test said it expects them. So the whole suite,
// run in the checked build, shows that correct use trips no check.
#ifndef CheckSilence_h
#define CheckSilence_h

// The running test expects check messages: they do not fail it.
void ExpectCheckReports();

#endif
