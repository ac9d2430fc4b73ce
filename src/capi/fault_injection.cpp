// fault_injection.cpp - compiled into the modules only in the test build with
// QZ_FAULT_INJECTION on.
//
// Replaces each module's global allocation functions with counting ones that
// can be told to fail: qz_fault_fail_after(n) makes the n-th allocation from
// now on fail once (operator new throws std::bad_alloc, the nothrow forms
// return NULL); qz_fault_fail_after(0) disarms. Tests reach both exports
// through ctypes. The linker keeps the replacements local to each module
// (fault_injection.map), so the interpreter and its other extensions keep
// their own operator new, and each module counts only its own allocations.
//
// The memory comes from malloc and goes back to free, so none may change hands
// with the C++ runtime library: the modules use no library type that
// allocates out of line (std::string, streams).
#include <atomic>
#include <cstdlib>
#include <new>

#include "boundary.h"

namespace {

std::atomic<long long> allocations{0};
std::atomic<long long> failing{0}; // the number of the allocation that fails; 0 for none

bool fails_now() {
    const long long number = ++allocations;
    long long target = failing.load();
    return target == number && failing.compare_exchange_strong(target, 0);
}

void *allocate(std::size_t size) noexcept { return fails_now() ? nullptr : std::malloc(size ? size : 1); }

void *allocate_or_throw(std::size_t size) {
    void *memory = allocate(size);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

} // namespace

void *operator new(std::size_t size) { return allocate_or_throw(size); }
void *operator new[](std::size_t size) { return allocate_or_throw(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete[](void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void *memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void *memory, const std::nothrow_t &) noexcept { std::free(memory); }
void operator delete[](void *memory, const std::nothrow_t &) noexcept { std::free(memory); }

namespace orvane::capi {

void fault_point() { ::operator delete(::operator new(1)); }

} // namespace orvane::capi

QZ_EXPORT_C void qz_fault_fail_after(long long n) { failing = n > 0 ? allocations + n : 0; }

QZ_EXPORT_C long long qz_fault_allocations(void) { return allocations; }
