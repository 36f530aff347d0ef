// ObjectSyntax: test objects as a script names and configures them.
//
// Names start with a letter or '_' and go on with letters, digits, '_', '.'
// and '-'; "null" is no name but the null pointer where a call accepts one.
// An object must be declared before any line names it.
//
// Settings, for the object and set commands:
//   kinds        product  publication  spec  container
//   psname=TEXT      its product-structure name (default: its own name)
//   parent=OBJ       product answers: parent product (null: none),
//   alternate=OBJ    alternate product, the products it matches
//   matches=OBJ,...  (null in the list: it matches a null product),
//   querystate=STATUS  QueryState's answer, and what LookUpProduct finds
//   lookup=OBJ
//   id=KEY           a PDM data object with that identifier (id=empty: none)
//   tos=N            a PDM data object's IsTOSManaged answer (without it,
//                    the object offers no TOS-management interface)
//   members=OBJ,...  a container holding these (null: a null element)
// matches and members add to what the object had. A declaration may name the
// object itself (matches=self-name), except as its own ancestor: a parent
// chain that loops is refused, as no product structure has one and the
// table's product walk would never end.
#ifndef ObjectSyntax_h
#define ObjectSyntax_h

#include <functional>
#include <string>
#include <vector>

#include "FakeObject.h"
#include "Script.h"

typedef std::function<void(Session&, FakeObject&)> ObjectSetting;

// A new name for a declaration; raises ScriptError when it is malformed,
// reserved or taken.
void CheckNewObjectName(const std::string& iName, const ScriptNames& iNames);
// The declaration index of a declared object.
std::size_t ObjectIndex(const std::string& iName, const ScriptNames& iNames);
// As ObjectIndex, with "null" giving -1.
long ObjectIndexOrNull(const std::string& iName, const ScriptNames& iNames);

// The settings of object iSelf written in iWords[iFrom...]; records the
// parents they set.
std::vector<ObjectSetting> ParseObjectSettings(const std::vector<std::string>& iWords,
                                               std::size_t iFrom, std::size_t iSelf,
                                               ScriptNames& ioNames);

#endif
