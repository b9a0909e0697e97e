// The vtable slot of a virtual member function, for tests that check where an interface's
// methods sit. The Itanium C++ ABI keeps, in a pointer to a virtual member, one plus the
// slot's byte offset in the vtable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vltest {

template <class M>
size_t VtableSlot(M method)
{
    struct Rep {
        uintptr_t ptr;
        ptrdiff_t adj;
    } rep;
    static_assert(sizeof(M) == sizeof(Rep), "a pointer to a member function");
    std::memcpy(&rep, &method, sizeof rep);
    return (rep.ptr - 1) / sizeof(void*);
}

} // namespace vltest
