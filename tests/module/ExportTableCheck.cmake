# Checks the export table of the Windows DLL QELPDMTOS.dll (cmake -P).
#
#   -DOBJDUMP=<x86_64-w64-mingw32-objdump> -DDLL=<QELPDMTOS.dll>
#
# The DLL exports exactly the marker and the version function, under their
# undecorated names, the public diagnostics (QELPDMTOSDiagnostics.h) under
# their decorated C++ names, and the two classes QELPDMTOSManager and
# QELPDMTOSRecord whole, private members included (callers of those are the
# classes' friends, in other libraries). Nothing of the module's own state
# leaves it: not the customer trace, not the bucket counter, not the bucket
# class, not the diagnostics' internals.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${DLL}
                RESULT_VARIABLE status OUTPUT_VARIABLE dump ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed (${status}):\n${err}")
endif()

# The names: the lines "[ n] name" after "[Ordinal/Name Pointer] Table".
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${DLL} has no export name table")
endif()
string(SUBSTRING "${dump}" ${at} -1 table)
string(REGEX MATCHALL "\n[\t ]+\\[ *[0-9]+\\] [^\n]+" lines "${table}")
set(exports "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\n[\t ]+\\[ *[0-9]+\\] " "" name "${line}")
  list(APPEND exports "${name}")
endforeach()

set(failed "")
if(NOT dump MATCHES "\nName[\t ]+[0-9a-fA-F]+ QELPDMTOS\\.dll\n")
  string(APPEND failed "the export directory does not name the module QELPDMTOS.dll\n")
endif()

# The marker and the version function: those names exactly, and no decorated
# variant of them.
set(plain_names HALVARD_WERKE_OPK2_INTERNAL_QELPDMTOS QELPDMTOSGetVersion)
foreach(plain IN LISTS plain_names)
  if(NOT plain IN_LIST exports)
    string(APPEND failed "${plain} is not exported by that name\n")
  endif()
  foreach(name IN LISTS exports)
    if(name MATCHES "${plain}" AND NOT name STREQUAL "${plain}")
      string(APPEND failed "a decorated ${plain} is exported: ${name}\n")
    endif()
  endforeach()
endforeach()

# The diagnostics: free C++ functions, by their Itanium-mangled names
# _Z<len><name><parameters>, each exported once.
set(diagnostic_functions
    QELPDMTOSGetTableStatistics QELPDMTOSCheckTable QELPDMTOSDumpTable QELPDMTOSDumpTableLines)
set(diagnostic_pattern "")
foreach(function IN LISTS diagnostic_functions)
  string(LENGTH "${function}" fl)
  set(found 0)
  foreach(name IN LISTS exports)
    if(name MATCHES "^_Z${fl}${function}[A-Z]")
      math(EXPR found "${found} + 1")
    endif()
  endforeach()
  if(NOT found EQUAL 1)
    string(APPEND failed "${function} is exported ${found} times, not once\n")
  endif()
  list(APPEND diagnostic_pattern "${fl}${function}")
endforeach()
list(JOIN diagnostic_pattern "|" diagnostic_pattern)

# Members, by their Itanium-mangled names: _ZN[K]<len><class><len><member>E...
# Constructors, destructors and assignment by their special codes.
function(expect_member class member)
  string(LENGTH "${class}" cl)
  string(LENGTH "${member}" ml)
  set(pattern "^_ZNK?${cl}${class}${ml}${member}E")
  foreach(name IN LISTS exports)
    if(name MATCHES "${pattern}")
      return()
    endif()
  endforeach()
  set(failed "${failed}${class}::${member} is not exported\n" PARENT_SCOPE)
endfunction()
function(expect_special class code what)
  string(LENGTH "${class}" cl)
  list(FIND exports "_ZN${cl}${class}${code}" found)
  if(found EQUAL -1)
    set(failed "${failed}${class} ${what} (_ZN${cl}${class}${code}) is not exported\n" PARENT_SCOPE)
  endif()
endfunction()

# Every member by name, both ways: each listed member is exported, and each
# exported member of the two classes is listed.
set(manager_members
    # public
    ExtractUuidInLS Append Remove Locate UpdateHisto GetType GetHistoUuid
    LocateFirstForHisto LocateNextForHisto GetObjectFromHistoUUid CleanDico
    RemoveAllContainedObjects
    # private
    HashFunction FullHashFunction UpdateRecord RetrieveRecordByUuid
    RetrieveRecordByHistoUuid AddBucket GetNextFreeRecord AddRecordToFreeList
    GetNextTOSRecord ComputeIndex IsValidPointed TOSAssert CheckRecordIntegrity Dump
    StepToLiveRecord)
set(record_members
    # public
    GetObject GetNextInUuidCell GetPrevInUuidCell GetNextInHistoUuidCell
    GetPrevInHistoUuidCell GetType Dump
    # private
    SetNextInUuidCell SetPrevInUuidCell SetNextInHistoUuidCell SetPrevInHistoUuidCell
    Init Clear CompressType UncompressType TypeText)
foreach(member IN LISTS manager_members)
  expect_member(QELPDMTOSManager ${member})
endforeach()
foreach(member IN LISTS record_members)
  expect_member(QELPDMTOSRecord ${member})
endforeach()
# Constructors, destructors, copy assignment, and both overloads of the
# private chain operations.
expect_special(QELPDMTOSManager C1Ev "constructor")
expect_special(QELPDMTOSManager C2Ev "base constructor")
expect_special(QELPDMTOSManager D1Ev "destructor")
expect_special(QELPDMTOSManager D2Ev "base destructor")
expect_special(QELPDMTOSManager 6AppendEP15QELPDMTOSRecord "private Append(record)")
expect_special(QELPDMTOSManager 6RemoveERP15QELPDMTOSRecord "private Remove(record)")
expect_special(QELPDMTOSRecord C1Ev "constructor")
expect_special(QELPDMTOSRecord C2Ev "base constructor")
expect_special(QELPDMTOSRecord C1ERKS_ "copy constructor")
expect_special(QELPDMTOSRecord C2ERKS_ "base copy constructor")
expect_special(QELPDMTOSRecord aSERKS_ "copy assignment")
expect_special(QELPDMTOSRecord D1Ev "destructor")
expect_special(QELPDMTOSRecord D2Ev "base destructor")

# An exported member of either class that the lists above do not name.
foreach(name IN LISTS exports)
  if(name MATCHES "^_ZNK?(16QELPDMTOSManager|15QELPDMTOSRecord)([0-9]+)")
    set(class_code "${CMAKE_MATCH_1}")
    set(length "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "^_ZNK?${class_code}${length}" "" rest "${name}")
    string(SUBSTRING "${rest}" 0 ${length} member)
    if(class_code STREQUAL "16QELPDMTOSManager")
      set(listed ${manager_members})
    else()
      set(listed ${record_members})
    endif()
    if(NOT member IN_LIST listed)
      string(APPEND failed "exported but not listed: ${name}\n")
    endif()
  endif()
endforeach()

# Nothing else: every export is one of those two functions, a diagnostic or a
# member of the two classes.
foreach(name IN LISTS exports)
  if(name MATCHES "CustomerTrace|BucketCounter")
    string(APPEND failed "module state is exported: ${name}\n")
  elseif(NOT name IN_LIST plain_names
         AND NOT name MATCHES "^_ZNK?(16QELPDMTOSManager|15QELPDMTOSRecord)"
         AND NOT name MATCHES "^_Z(${diagnostic_pattern})[A-Z]")
    string(APPEND failed
           "exported beyond the two classes, the diagnostics, the marker and the version: "
           "${name}\n")
  endif()
endforeach()

if(NOT failed STREQUAL "")
  list(JOIN exports "\n  " all)
  message(FATAL_ERROR "${DLL}:\n${failed}exports:\n  ${all}")
endif()
list(LENGTH exports count)
message(STATUS "${DLL}: ${count} exports as designed")
