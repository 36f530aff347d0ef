// PurgeReport: runs the two bulk purges and says what each did inside.
//
// The table answers a purge with one status (or none, for the sweep). Under
// the call line the tool adds its own lines, marked [purge] and [clean]: one
// per container member or removed record, saying what became of it and why,
// and why a purge of something that is no container found a null handle.
//
// How it knows, without changing what the table does: the test objects
// record every call made on them, so the member calls the purge made show
// how far each member got (spec object, PDM data object, identifier, TOS
// management); the objects' own answers, asked by the tool before the purge
// with the transcript quiet, give the identifier's length and the TOS
// answer; the records the identifiers named before the purge, looked up
// through the inspector and looked at again afterwards, tell what was
// removed. The sweep is explained from the live records seen before it and
// freed by it, and from the adapter resets, which the framework reports to a
// listener the tool installs for the call.
#ifndef PurgeReport_h
#define PurgeReport_h

#include <string>

class FakeObject;
class Session;

// RemoveAllContainedObjects on iContainer's container handle (null: a null
// handle); returns the status as printed.
std::string RunPurge(Session& ioSession, FakeObject* iContainer);

// CleanDico; returns "done".
std::string RunClean(Session& ioSession);

#endif
