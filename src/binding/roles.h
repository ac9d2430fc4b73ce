// roles.h - the one vocabulary that describes what crosses the boundary: the
// parameters and results of the SDK wrappers, the arguments of the callbacks
// the SDK makes, and the parameters of NetcamProxy's methods.
//
// A role is one word that brings everything else: the C type declared for
// it, the annotation programs see, how a wrapper passes the value on, and
// what it does besides (keeping a callback alive, packing a record). A row
// then reads like the C prototype it wraps:
//
//     {"SDKReqLogin", Int32, {Handle("pDevHandle"), Callback("pCallback"), Context("pContext"),
//                             Text("pcUser"), Text("pcPwd")}, doc}
//
// Parameters may carry a default (an int, or `none`); proxy parameters also
// name the parameter of the counterpart they become.
#ifndef QZ_BINDING_ROLES_H
#define QZ_BINDING_ROLES_H

#include <cstddef>
#include <cstdint>

namespace binding {

// The ctypes objects a role declares (CType::End: nothing is declared).
enum class CType : uint8_t { End, VoidP, Int, Int64, CharP, Structure, Response, Count };

enum class Role : uint8_t {
    Nothing,         // no value: a result the wrapper does not declare and returns as None; ends a list
    Handle,          // an SDK object's address: c_void_p, "int"; an int or None, passed as given
    Context,         // a request's user parameter, which the SDK hands back: c_void_p, "int"
    Int32,           // c_int, "int"; also the quirks declared so (playback times, the zoom factor)
    Int64,           // c_int64, "int"
    Text,            // c_char_p, "unicode": exactly str or None, encoded as UTF-8 only for the call
    TextAddress,     // a result: the address of the SDK's NUL-terminated text, c_void_p, "int"
    Callback,        // a request callback: declared c_void_p, annotated SDKReqCallback; the call passes
                     // its own function pointer, also stored in the request's slot and kept alive
                     // until the SDK answers or the request fails
    PlayerCallbacks, // a SDKPlayerCallbackContext: packed into a record of the ten player callbacks,
                     // passed by value (declared as Structure), registered under the new player
    DeletedPlayer,   // the player SDKDeletePlayer deletes: c_void_p, "int"; its record goes after the
                     // call, kept while one of its callbacks or another delete of it still runs
    Bytes,           // a callback argument: a NUL-terminated byte string, c_char_p, received as bytes or
                     // None; Any
    Data,            // a callback argument: a pointer to data, c_void_p, received as an int or None; Any
    Response,        // a callback argument: the SDKIPCReqResponse record by value
    Device,          // a proxy parameter: an IPCDevice, reached only through dev.handle()
    Count
};

// What __annotations__ shows for a role: a text, or an object of the module.
enum class Annotation : uint8_t { None, Int, Unicode, ReqCallback, PlayerContext, Any, Response, Device };

// How a wrapper passes an argument in this role to the SDK.
enum class Passing : uint8_t {
    AsGiven,
    Encoded,       // tested for exactly str or None before anything else, encoded for the call
    OwnPointer,    // the request's function pointer (Callback)
    PackedRecord,  // the packed record (PlayerCallbacks)
    DeletedPlayer, // the player, its record going after the call
    DeviceHandle,  // dev.handle() (Device)
};

struct RoleTraits {
    CType ctype;
    Annotation annotation;
    Passing passing;
};

// Indexed by Role, in its order.
constexpr RoleTraits kRoleTraits[] = {
    {CType::End, Annotation::None, Passing::AsGiven},                        // Nothing
    {CType::VoidP, Annotation::Int, Passing::AsGiven},                       // Handle
    {CType::VoidP, Annotation::Int, Passing::AsGiven},                       // Context
    {CType::Int, Annotation::Int, Passing::AsGiven},                         // Int32
    {CType::Int64, Annotation::Int, Passing::AsGiven},                       // Int64
    {CType::CharP, Annotation::Unicode, Passing::Encoded},                   // Text
    {CType::VoidP, Annotation::Int, Passing::AsGiven},                       // TextAddress
    {CType::VoidP, Annotation::ReqCallback, Passing::OwnPointer},            // Callback
    {CType::Structure, Annotation::PlayerContext, Passing::PackedRecord},    // PlayerCallbacks
    {CType::VoidP, Annotation::Int, Passing::DeletedPlayer},                 // DeletedPlayer
    {CType::CharP, Annotation::Any, Passing::AsGiven},                       // Bytes
    {CType::VoidP, Annotation::Any, Passing::AsGiven},                       // Data
    {CType::Response, Annotation::Response, Passing::AsGiven},               // Response
    {CType::End, Annotation::Device, Passing::DeviceHandle},                 // Device
};
static_assert(sizeof(kRoleTraits) / sizeof(kRoleTraits[0]) == static_cast<size_t>(Role::Count), "one per role");

constexpr const RoleTraits &traits(Role role) { return kRoleTraits[static_cast<int>(role)]; }

enum class Default : uint8_t { Required, None, Int };

struct Param {
    const char *name = nullptr;   // as programs see it; nullptr for an unnamed callback argument
    Role role = Role::Nothing;    // Role::Nothing: no parameter (the end of the list)
    Default default_kind = Default::Required;
    int default_int = 0;
    const char *native = nullptr; // a proxy parameter: the counterpart's name for it
};

struct NoneDefault {};
constexpr NoneDefault none{};

// A role as a word of a row: a result as it stands, a parameter when called
// with its name.
struct RoleWord {
    Role role;
    constexpr operator Role() const { return role; }
    constexpr Param operator()() const { return Param{nullptr, role, Default::Required, 0, nullptr}; }
    constexpr Param operator()(const char *name) const { return Param{name, role, Default::Required, 0, nullptr}; }
    constexpr Param operator()(const char *name, int value) const {
        return Param{name, role, Default::Int, value, nullptr};
    }
    constexpr Param operator()(const char *name, NoneDefault) const {
        return Param{name, role, Default::None, 0, nullptr};
    }
    constexpr Param operator()(const char *name, const char *native) const {
        return Param{name, role, Default::Required, 0, native};
    }
};

namespace roles {
constexpr RoleWord Nothing{Role::Nothing};
constexpr RoleWord Handle{Role::Handle};
constexpr RoleWord Context{Role::Context};
constexpr RoleWord Int32{Role::Int32};
constexpr RoleWord Int64{Role::Int64};
constexpr RoleWord Text{Role::Text};
constexpr RoleWord TextAddress{Role::TextAddress};
constexpr RoleWord Callback{Role::Callback};
constexpr RoleWord PlayerCallbacks{Role::PlayerCallbacks};
constexpr RoleWord DeletedPlayer{Role::DeletedPlayer};
constexpr RoleWord Bytes{Role::Bytes};
constexpr RoleWord Data{Role::Data};
constexpr RoleWord Response{Role::Response};
constexpr RoleWord Device{Role::Device};
} // namespace roles

// The parameters of a list that ends at its first Role::Nothing, or at `max`.
constexpr int count_params(const Param *params, int max) {
    int n = 0;
    while (n < max && params[n].role != Role::Nothing)
        ++n;
    return n;
}

} // namespace binding

#endif // QZ_BINDING_ROLES_H
