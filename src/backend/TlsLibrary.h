#pragma once

#include <QString>

// OpenSSL, for the room socket's secure connections: opened by the first of them rather than linked, since
// libssl and libcrypto are among the largest libraries the program would otherwise load and relocate before
// the tray icon.
namespace tls_library {

// Opens the libraries when they are not open yet (on any thread): empty when they are there, else why not.
QString openError();

} // namespace tls_library
