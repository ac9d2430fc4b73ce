#include "core/platform.h"

#include <cstdlib>
#include <string>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#  include <bcrypt.h>
#  include <climits>
#  include <fcntl.h>
#  include <io.h>
#else
#  include <algorithm>
#  include <climits>
#  include <cxxabi.h>
#  include <dlfcn.h>
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#  include <openssl/hmac.h>
#  include <openssl/rand.h>
#  include <pthread.h>
#endif

namespace qzsim::platform {

#if defined(_WIN32)

// Ending a thread unwinds no C++ frames here.
bool run_catching(void (*run)(void *), void *context) {
    try {
        run(context);
        return true;
    } catch (...) {
        return false;
    }
}

// The calling thread's innermost live FrameExit is the value of a
// fiber-local slot, whose callback runs when a thread ends, also one ended
// by ExitThread inside abandoned frames: before the loader's thread-detach
// notifications and outside the loader lock (as seen under wine), so that
// the leave() functions may wait for the simulator's locks; a TLS callback
// or a thread_local destructor runs under that lock, and a thread being made
// under the scheduler's lock may wait for it. (The thread's own thread_local
// storage may be gone by then: winpthreads frees it before a thread that
// returns ends.) At process exit the callback runs for the exiting thread
// too, while the loader shuts down: then nothing is done.
struct ThreadEnd {
    static void WINAPI ended(void *innermost) {
        if (shutdown_in_progress != nullptr && shutdown_in_progress()) return;
        for (auto *frame = static_cast<FrameExit *>(innermost); frame != nullptr; frame = frame->outer_) {
            frame->leave_(frame->context_);
        }
    }

    static DWORD slot() {
        static const DWORD made = [] {
            if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
                shutdown_in_progress = reinterpret_cast<BOOLEAN(NTAPI *)()>(
                    reinterpret_cast<void *>(GetProcAddress(ntdll, "RtlDllShutdownInProgress")));
            }
            return FlsAlloc(&ended);
        }();
        return made;
    }

    static inline BOOLEAN(NTAPI *shutdown_in_progress)() = nullptr;
};

// Without a slot (none left) frames are left only by their destructors.
FrameExit::FrameExit(void (*leave)(void *), void *context) : leave_(leave), context_(context) {
    const DWORD slot = ThreadEnd::slot();
    if (slot == FLS_OUT_OF_INDEXES) return;
    outer_ = static_cast<FrameExit *>(FlsGetValue(slot));
    FlsSetValue(slot, this);
}

FrameExit::~FrameExit() {
    const DWORD slot = ThreadEnd::slot();
    if (slot != FLS_OUT_OF_INDEXES) FlsSetValue(slot, outer_);
    leave_(context_);
}

// A DLL's static destructors run from its detach notification, after the
// process has already terminated every other thread (possibly holding the
// simulator's locks): there is nothing left to wake or join.
bool workers_run_during_exit_handlers() { return false; }

void keep_library_loaded() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&keep_library_loaded), &self);
}

void at_fork(void (*)(), void (*)(), void (*)()) {}

std::filesystem::path library_directory() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&library_directory), &self)) {
        return {};
    }
    // The name may be longer than MAX_PATH: grow until it fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

// The wide environment, so that a path outside the ANSI code page survives.
std::optional<std::filesystem::path> path_from_environment(const char *name) {
    const std::wstring wide_name(name, name + std::char_traits<char>::length(name)); // names are ASCII
    const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size <= 1) return std::nullopt; // unset, or only the terminator
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    if (length == 0 || length >= size) return std::nullopt; // changed meanwhile
    value.resize(length);
    return std::filesystem::path(value);
}

// CNG takes lengths as ULONG: longer runs go in pieces.
template <typename Step> static bool in_ulong_pieces(const void *data, std::size_t length, Step step) {
    auto *bytes = static_cast<const UCHAR *>(data);
    while (length > 0) {
        const ULONG piece = static_cast<ULONG>(length < ULONG_MAX ? length : ULONG_MAX);
        if (!BCRYPT_SUCCESS(step(const_cast<PUCHAR>(bytes), piece))) return false;
        bytes += piece;
        length -= piece;
    }
    return true;
}

// A failure inside CNG leaves the digest zeroed; a record with a wrong digest
// is far better than an export that fails for it.
Digest hmac_sha256(const uint8_t *key, std::size_t key_length, const void *data, std::size_t length) {
    Digest digest{};
    if (key_length > ULONG_MAX) return digest;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                    BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
        return digest;
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, const_cast<PUCHAR>(key),
                                        static_cast<ULONG>(key_length), 0))) {
        const bool hashed = in_ulong_pieces(data, length, [hash](PUCHAR piece, ULONG size) {
            return BCryptHashData(hash, piece, size, 0);
        });
        if (!hashed || !BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0))) {
            digest.fill(0);
        }
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return digest;
}

bool random_bytes(void *out, std::size_t length) {
    return in_ulong_pieces(out, length, [](PUCHAR piece, ULONG size) {
        return BCryptGenRandom(nullptr, piece, size, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    });
}

void write_error_line(const std::string &line) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// The type is asked of the open handle, so nothing can swap the file in
// between; opening a named pipe does not wait (a busy one fails).
std::FILE *open_regular_file_for_writing(const std::filesystem::path &path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (GetFileType(handle) != FILE_TYPE_DISK || !SetEndOfFile(handle)) {
        CloseHandle(handle);
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE *file = _fdopen(descriptor, "wb");
    if (file == nullptr) _close(descriptor); // closes the handle too
    return file;
}

#else

// glibc ends a thread by unwinding it with an exception of its own type,
// which carries no C++ object: the reference the handler binds is null, so
// the undefined-behaviour checks are off for this one function.
#if defined(__GNUC__)
__attribute__((no_sanitize("undefined")))
#endif
bool run_catching(void (*run)(void *), void *context) {
    try {
        run(context);
        return true;
    }
#if defined(__GLIBCXX__)
    catch (abi::__forced_unwind &) {
        throw;
    }
#endif
    catch (...) {
        return false;
    }
}

bool workers_run_during_exit_handlers() { return true; }

// Ending a thread unwinds it: the destructor runs.
FrameExit::FrameExit(void (*leave)(void *), void *context) : leave_(leave), context_(context) {}

FrameExit::~FrameExit() { leave_(context_); }

// Linked with -z nodelete (see CMakeLists.txt); nothing to do at run time.
void keep_library_loaded() {}

void at_fork(void (*prepare)(), void (*parent)(), void (*child)()) { pthread_atfork(prepare, parent, child); }

std::filesystem::path library_directory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&library_directory), &info) == 0 || info.dli_fname == nullptr) return {};
    return std::filesystem::path(info.dli_fname).parent_path();
}

std::optional<std::filesystem::path> path_from_environment(const char *name) {
    const char *value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

void write_error_line(const std::string &line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// Without O_NONBLOCK a pipe without a reader would block the open; the
// type is asked of the open descriptor, so nothing can swap the file in
// between, and only then is the file emptied.
std::FILE *open_regular_file_for_writing(const std::filesystem::path &path) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor == -1) return nullptr;
    struct stat status {};
    const int flags = fcntl(descriptor, F_GETFL);
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || flags == -1 ||
        fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0 || ftruncate(descriptor, 0) != 0) {
        close(descriptor);
        return nullptr;
    }
    std::FILE *file = fdopen(descriptor, "wb");
    if (file == nullptr) close(descriptor);
    return file;
}

Digest hmac_sha256(const uint8_t *key, std::size_t key_length, const void *data, std::size_t length) {
    Digest digest{};
    unsigned int digest_length = 0;
    // A failure inside the library leaves the digest zeroed: a record with a
    // wrong digest is far better than an export that fails for it.
    HMAC(EVP_sha256(), key, static_cast<int>(std::min<std::size_t>(key_length, INT_MAX)),
         static_cast<const unsigned char *>(data), length, digest.data(), &digest_length);
    return digest;
}

bool random_bytes(void *out, std::size_t length) {
    auto *next = static_cast<unsigned char *>(out);
    while (length > 0) {
        const std::size_t part = std::min<std::size_t>(length, INT_MAX);
        if (RAND_bytes(next, static_cast<int>(part)) != 1) return false;
        next += part;
        length -= part;
    }
    return true;
}

#endif

} // namespace qzsim::platform
