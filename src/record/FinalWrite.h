// FinalWrite: a destructor's last stores, kept.
//
// The table's destructors leave their size fields at -1 and their pointers
// null, so that storage read after destruction (by a debugger, a dump of
// freed memory, a caller holding a stale pointer) shows a destroyed object
// rather than plausible values. An optimiser may drop ordinary stores to an
// object whose lifetime ends right after them (dead stores: nothing in the
// program may read them); GCC and the mingw compiler do, clang may one day.
// A store through a volatile lvalue is an observable side effect that no
// optimiser removes, whatever the compiler or its flags, so the destructors
// write through FinalWrite. It costs one plain store.
#ifndef FinalWrite_h
#define FinalWrite_h

namespace qelpdmtos {

// Effects: ioField = iValue, as a store the optimiser keeps.
template <class T>
inline void FinalWrite(T& ioField, T iValue) {
  volatile T* field = &ioField;
  *field = iValue;
}

}  // namespace qelpdmtos

#endif
