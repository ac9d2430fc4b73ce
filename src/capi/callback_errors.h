// callback_errors.h - reporting an exception raised by a program's callable
// that C code called back, exactly as the host's ctypes reports it for a
// callback it made itself: the same lines on standard error, the same
// callable named, the same hooks involved.
#ifndef QZ_CAPI_CALLBACK_ERRORS_H
#define QZ_CAPI_CALLBACK_ERRORS_H

#include "compat.h"

namespace orvane::capi {

// Reports and clears the pending exception, naming `callable`.
void report_callback_error(PyObject *callable);

} // namespace orvane::capi

#endif // QZ_CAPI_CALLBACK_ERRORS_H
