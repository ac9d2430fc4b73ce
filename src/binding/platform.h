// platform.h - where the SDK library is found, per platform.
//
// The library sits in the directory `dll` beside the package directory that
// holds this module; the directory is appended to the process's executable
// search path so that the library finds the libraries it needs.
#ifndef QZ_BINDING_PLATFORM_H
#define QZ_BINDING_PLATFORM_H

namespace orvane::binding {

struct LibraryLocation {
    const char *file_name;        // the SDK library's file name
    const char *dir_from_package; // appended to the package directory, then made absolute
    const char *path_variable;    // the search-path environment variable
    const char *path_separator;   // separator between its entries
};

#if defined(_WIN32)
constexpr LibraryLocation kLibraryLocation = {"QZOpenSDK_C.dll", "\\..\\dll\\", "path", ";"};
#elif defined(__APPLE__)
constexpr LibraryLocation kLibraryLocation = {"libQZOpenSDK_C.dylib", "/../dll/", "PATH", ":"};
#else
constexpr LibraryLocation kLibraryLocation = {"libQZOpenSDK_C.so", "/../dll/", "PATH", ":"};
#endif

} // namespace orvane::binding

#endif // QZ_BINDING_PLATFORM_H
