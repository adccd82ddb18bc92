/*
 * Stands in for the OpenSSL functions with pointer tables filled at run time. Crypto and Ssl hold
 * one pointer for each function taken from libcrypto and libssl, and cryptoLibrary() and
 * sslLibrary() each fill their table on first use and keep the outcome for the life of the
 * process. Every extern "C" definition asks one of these two for its table, calls through it when
 * there is one, and otherwise gives a fixed fallback. openError() runs the same two openings, so
 * what it reports is also what the later calls will meet.
 */
#include "TlsLibrary.h"

#include "platform/LibraryOnDemand.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

// Boost.Asio's TLS stream calls OpenSSL's functions by name. They are defined here, each handing the call to
// the library opened at the first one (or answering as a failed call would when the library is missing, which
// the room socket checks before it makes a secure connection), so the program links neither libssl nor
// libcrypto.

namespace {

// Taking each type from OpenSSL's own declaration keeps pointer and header in step, and decltype
// evaluates nothing, so it leaves no reference for the linker to resolve. The leading :: is needed
// because each field has the same name as the function it points to. A function added here also
// needs its find() line in cryptoLibrary() and its definition in the extern "C" block.
struct Crypto
{
    decltype(&::BIO_ctrl) BIO_ctrl;
    decltype(&::BIO_ctrl_pending) BIO_ctrl_pending;
    decltype(&::BIO_free) BIO_free;
    decltype(&::BIO_new_bio_pair) BIO_new_bio_pair;
    decltype(&::BIO_read) BIO_read;
    decltype(&::BIO_write) BIO_write;
    decltype(&::CRYPTO_free) CRYPTO_free;
    decltype(&::ERR_clear_error) ERR_clear_error;
    decltype(&::ERR_get_error) ERR_get_error;
    decltype(&::ERR_reason_error_string) ERR_reason_error_string;
    decltype(&::X509_STORE_CTX_get_current_cert) X509_STORE_CTX_get_current_cert;
    decltype(&::X509_STORE_CTX_get_error_depth) X509_STORE_CTX_get_error_depth;
    decltype(&::X509_STORE_CTX_get_ex_data) X509_STORE_CTX_get_ex_data;
    decltype(&::X509_check_host) X509_check_host;
    decltype(&::X509_check_ip_asc) X509_check_ip_asc;
};

// Same scheme as Crypto, for the functions that live in libssl. Objects cross between the two
// tables, as when a BIO made through Crypto goes to SSL_set_bio, so the two sonames must name
// libraries that belong together and match the headers compiled against.
struct Ssl
{
    decltype(&::SSL_CTX_ctrl) SSL_CTX_ctrl;
    decltype(&::SSL_CTX_free) SSL_CTX_free;
    decltype(&::SSL_CTX_get_default_passwd_cb_userdata) SSL_CTX_get_default_passwd_cb_userdata;
    decltype(&::SSL_CTX_get_ex_data) SSL_CTX_get_ex_data;
    decltype(&::SSL_CTX_get_verify_callback) SSL_CTX_get_verify_callback;
    decltype(&::SSL_CTX_new) SSL_CTX_new;
    decltype(&::SSL_CTX_set_default_passwd_cb_userdata) SSL_CTX_set_default_passwd_cb_userdata;
    decltype(&::SSL_CTX_set_default_verify_paths) SSL_CTX_set_default_verify_paths;
    decltype(&::SSL_CTX_set_ex_data) SSL_CTX_set_ex_data;
    decltype(&::SSL_CTX_set_options) SSL_CTX_set_options;
    decltype(&::SSL_CTX_set_verify) SSL_CTX_set_verify;
    decltype(&::SSL_accept) SSL_accept;
    decltype(&::SSL_connect) SSL_connect;
    decltype(&::SSL_ctrl) SSL_ctrl;
    decltype(&::SSL_free) SSL_free;
    decltype(&::SSL_get_error) SSL_get_error;
    decltype(&::SSL_get_ex_data) SSL_get_ex_data;
    decltype(&::SSL_get_ex_data_X509_STORE_CTX_idx) SSL_get_ex_data_X509_STORE_CTX_idx;
    decltype(&::SSL_get_shutdown) SSL_get_shutdown;
    decltype(&::SSL_get_verify_mode) SSL_get_verify_mode;
    decltype(&::SSL_new) SSL_new;
    decltype(&::SSL_read) SSL_read;
    decltype(&::SSL_set_bio) SSL_set_bio;
    decltype(&::SSL_set_ex_data) SSL_set_ex_data;
    decltype(&::SSL_set_verify) SSL_set_verify;
    decltype(&::SSL_shutdown) SSL_shutdown;
    decltype(&::SSL_write) SSL_write;
    decltype(&::TLS_client_method) TLS_client_method;
    decltype(&::TLS_method) TLS_method;
    decltype(&::TLS_server_method) TLS_server_method;
};

// Gives the libcrypto table, or an object whose get() is null and whose error says why.
const LibraryFunctions<Crypto>& cryptoLibrary()
{
    // A function-local static is initialized once even when several threads arrive together, the
    // others waiting for the first. A failure is kept just like a success: installing the library
    // later does not help until the program restarts.
    static const LibraryFunctions<Crypto> opened =
        openLibraryFunctions<Crypto>(TWINKELL_LIBCRYPTO_SONAME, [](LibraryOnDemand& library, Crypto& f) {
            // The && chain stops at the first name that is not found and makes the whole lookup
            // false. That is why the definitions below test only the table and never a single
            // pointer. The compiler checks a pointer's type but not the string beside it, so a
            // name that differs from its field would go unnoticed here.
            return library.find(f.BIO_ctrl, "BIO_ctrl") &&
                   library.find(f.BIO_ctrl_pending, "BIO_ctrl_pending") &&
                   library.find(f.BIO_free, "BIO_free") &&
                   library.find(f.BIO_new_bio_pair, "BIO_new_bio_pair") &&
                   library.find(f.BIO_read, "BIO_read") && library.find(f.BIO_write, "BIO_write") &&
                   library.find(f.CRYPTO_free, "CRYPTO_free") &&
                   library.find(f.ERR_clear_error, "ERR_clear_error") &&
                   library.find(f.ERR_get_error, "ERR_get_error") &&
                   library.find(f.ERR_reason_error_string, "ERR_reason_error_string") &&
                   library.find(f.X509_STORE_CTX_get_current_cert, "X509_STORE_CTX_get_current_cert") &&
                   library.find(f.X509_STORE_CTX_get_error_depth, "X509_STORE_CTX_get_error_depth") &&
                   library.find(f.X509_STORE_CTX_get_ex_data, "X509_STORE_CTX_get_ex_data") &&
                   library.find(f.X509_check_host, "X509_check_host") &&
                   library.find(f.X509_check_ip_asc, "X509_check_ip_asc");
        });
    return opened;
}

// Works as cryptoLibrary() does, with its own static: one library can be open while the other
// failed.
const LibraryFunctions<Ssl>& sslLibrary()
{
    static const LibraryFunctions<Ssl> opened =
        openLibraryFunctions<Ssl>(TWINKELL_LIBSSL_SONAME, [](LibraryOnDemand& library, Ssl& f) {
            // A field left out of this chain would compile and then be called without ever having
            // been set, so the list has to cover every member of Ssl.
            return library.find(f.SSL_CTX_ctrl, "SSL_CTX_ctrl") &&
                   library.find(f.SSL_CTX_free, "SSL_CTX_free") &&
                   library.find(f.SSL_CTX_get_default_passwd_cb_userdata,
                                "SSL_CTX_get_default_passwd_cb_userdata") &&
                   library.find(f.SSL_CTX_get_ex_data, "SSL_CTX_get_ex_data") &&
                   library.find(f.SSL_CTX_get_verify_callback, "SSL_CTX_get_verify_callback") &&
                   library.find(f.SSL_CTX_new, "SSL_CTX_new") &&
                   library.find(f.SSL_CTX_set_default_passwd_cb_userdata,
                                "SSL_CTX_set_default_passwd_cb_userdata") &&
                   library.find(f.SSL_CTX_set_default_verify_paths, "SSL_CTX_set_default_verify_paths") &&
                   library.find(f.SSL_CTX_set_ex_data, "SSL_CTX_set_ex_data") &&
                   library.find(f.SSL_CTX_set_options, "SSL_CTX_set_options") &&
                   library.find(f.SSL_CTX_set_verify, "SSL_CTX_set_verify") &&
                   library.find(f.SSL_accept, "SSL_accept") && library.find(f.SSL_connect, "SSL_connect") &&
                   library.find(f.SSL_ctrl, "SSL_ctrl") && library.find(f.SSL_free, "SSL_free") &&
                   library.find(f.SSL_get_error, "SSL_get_error") &&
                   library.find(f.SSL_get_ex_data, "SSL_get_ex_data") &&
                   library.find(f.SSL_get_ex_data_X509_STORE_CTX_idx, "SSL_get_ex_data_X509_STORE_CTX_idx") &&
                   library.find(f.SSL_get_shutdown, "SSL_get_shutdown") &&
                   library.find(f.SSL_get_verify_mode, "SSL_get_verify_mode") &&
                   library.find(f.SSL_new, "SSL_new") && library.find(f.SSL_read, "SSL_read") &&
                   library.find(f.SSL_set_bio, "SSL_set_bio") &&
                   library.find(f.SSL_set_ex_data, "SSL_set_ex_data") &&
                   library.find(f.SSL_set_verify, "SSL_set_verify") &&
                   library.find(f.SSL_shutdown, "SSL_shutdown") && library.find(f.SSL_write, "SSL_write") &&
                   library.find(f.TLS_client_method, "TLS_client_method") &&
                   library.find(f.TLS_method, "TLS_method") &&
                   library.find(f.TLS_server_method, "TLS_server_method");
        });
    return opened;
}

} // namespace

// Calling this ahead of any TLS work also moves the cost of loading and symbol lookup to this
// point. Later calls return the stored outcome at once.
QString tls_library::openError()
{
    // libssl brings libcrypto with it: asked for first, a missing libcrypto is the error told.
    if (!cryptoLibrary().get())
        return cryptoLibrary().error;
    // An empty string means both tables are complete, since the libcrypto failure has already
    // returned above.
    return sslLibrary().get() ? QString() : sslLibrary().error;
}

extern "C" {

// The definitions from here on need C linkage and OpenSSL's exact signatures to satisfy the
// references Asio's code makes. The call has to go through f->, because the bare name inside the
// body would be this very function. As no OpenSSL library is linked, a function that Asio needs
// and this block lacks shows up as an undefined symbol when linking.
long BIO_ctrl(BIO* bio, int command, long larg, void* parg)
{
    const auto* f = cryptoLibrary().get();
    return f ? f->BIO_ctrl(bio, command, larg, parg) : 0;
}

// Zero says that no bytes wait in the BIO, so a caller that drains it finds nothing to fetch.
size_t BIO_ctrl_pending(BIO* bio)
{
    const auto* f = cryptoLibrary().get();
    return f ? f->BIO_ctrl_pending(bio) : 0;
}

int BIO_free(BIO* bio)
{
    const auto* f = cryptoLibrary().get();
    return f ? f->BIO_free(bio) : 0;
}

// OpenSSL returns 1 for success here. In the fallback neither output pointer is written, so the
// caller must go by the result and not by the pointers.
int BIO_new_bio_pair(BIO** first, size_t firstBuffer, BIO** second, size_t secondBuffer)
{
    const auto* f = cryptoLibrary().get();
    return f ? f->BIO_new_bio_pair(first, firstBuffer, second, secondBuffer) : 0;
}

// A negative result cannot be mistaken for a byte count. BIO_write, SSL_read and SSL_write follow
// the same rule.
int BIO_read(BIO* bio, void* data, int size)
{
    const auto* f = cryptoLibrary().get();
    return f ? f->BIO_read(bio, data, size) : -1;
}

int BIO_write(BIO* bio, const void* data, int size)
{
    const auto* f = cryptoLibrary().get();
    return f ? f->BIO_write(bio, data, size) : -1;
}

// OPENSSL_free is a macro that expands to this call with the file and line of its use. Memory
// allocated by libcrypto has to go back to libcrypto. Without the library no such memory can
// exist, so doing nothing loses nothing.
void CRYPTO_free(void* pointer, const char* file, int line)
{
    if (const auto* f = cryptoLibrary().get())
        f->CRYPTO_free(pointer, file, line);
}

void ERR_clear_error()
{
    if (const auto* f = cryptoLibrary().get())
        f->ERR_clear_error();
}

// Takes the oldest entry off the calling thread's error queue. Zero means the queue is empty,
// which ends a loop that drains it. libssl reports its errors in this same queue, so the function
// belongs to the libcrypto table.
unsigned long ERR_get_error()
{
    const auto* f = cryptoLibrary().get();
    return f ? f->ERR_get_error() : 0;
}

// Null is also OpenSSL's own answer for a code without a known reason text, so callers have to
// handle it anyway.
const char* ERR_reason_error_string(unsigned long error)
{
    const auto* f = cryptoLibrary().get();
    return f ? f->ERR_reason_error_string(error) : nullptr;
}

X509* X509_STORE_CTX_get_current_cert(const X509_STORE_CTX* ctx)
{
    const auto* f = cryptoLibrary().get();
    return f ? f->X509_STORE_CTX_get_current_cert(ctx) : nullptr;
}

// Depth 0 is the peer's own certificate, with the issuers above it counted from 1. The fallback
// value is therefore a valid depth and does not signal failure.
int X509_STORE_CTX_get_error_depth(const X509_STORE_CTX* ctx)
{
    const auto* f = cryptoLibrary().get();
    return f ? f->X509_STORE_CTX_get_error_depth(ctx) : 0;
}

void* X509_STORE_CTX_get_ex_data(const X509_STORE_CTX* ctx, int index)
{
    const auto* f = cryptoLibrary().get();
    return f ? f->X509_STORE_CTX_get_ex_data(ctx, index) : nullptr;
}

// OpenSSL answers 1 for a match, 0 for no match and a negative number for an error. The fallback
// of 0 thus means that the name does not match, and the same holds for addresses in
// X509_check_ip_asc.
int X509_check_host(X509* certificate, const char* name, size_t length, unsigned int flags, char** peerName)
{
    const auto* f = cryptoLibrary().get();
    return f ? f->X509_check_host(certificate, name, length, flags, peerName) : 0;
}

int X509_check_ip_asc(X509* certificate, const char* address, unsigned int flags)
{
    const auto* f = cryptoLibrary().get();
    return f ? f->X509_check_ip_asc(certificate, address, flags) : 0;
}

// Several OpenSSL setters, such as SSL_CTX_set_mode, are macros around this function, so they pass
// through here without a definition of their own. SSL_ctrl does the same for single connections.
long SSL_CTX_ctrl(SSL_CTX* ctx, int command, long larg, void* parg)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_CTX_ctrl(ctx, command, larg, parg) : 0;
}

// A free function can also be the first call to reach sslLibrary(), and would then open the
// library. With no library there is no context to release.
void SSL_CTX_free(SSL_CTX* ctx)
{
    if (const auto* f = sslLibrary().get())
        f->SSL_CTX_free(ctx);
}

void* SSL_CTX_get_default_passwd_cb_userdata(SSL_CTX* ctx)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_CTX_get_default_passwd_cb_userdata(ctx) : nullptr;
}

void* SSL_CTX_get_ex_data(const SSL_CTX* ctx, int index)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_CTX_get_ex_data(ctx, index) : nullptr;
}

SSL_verify_cb SSL_CTX_get_verify_callback(const SSL_CTX* ctx)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_CTX_get_verify_callback(ctx) : nullptr;
}

// Null is OpenSSL's own failure result. The method argument comes from one of the TLS_*_method
// functions below, which use the same table, so without libssl both the method and the context are
// null.
SSL_CTX* SSL_CTX_new(const SSL_METHOD* method)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_CTX_new(method) : nullptr;
}

void SSL_CTX_set_default_passwd_cb_userdata(SSL_CTX* ctx, void* data)
{
    if (const auto* f = sslLibrary().get())
        f->SSL_CTX_set_default_passwd_cb_userdata(ctx, data);
}

int SSL_CTX_set_default_verify_paths(SSL_CTX* ctx)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_CTX_set_default_verify_paths(ctx) : 0;
}

int SSL_CTX_set_ex_data(SSL_CTX* ctx, int index, void* data)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_CTX_set_ex_data(ctx, index, data) : 0;
}

// The real function returns the whole option mask after the change, not a success flag, so 0 here
// means that no options are set.
uint64_t SSL_CTX_set_options(SSL_CTX* ctx, uint64_t options)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_CTX_set_options(ctx, options) : 0;
}

void SSL_CTX_set_verify(SSL_CTX* ctx, int mode, SSL_verify_cb callback)
{
    if (const auto* f = sslLibrary().get())
        f->SSL_CTX_set_verify(ctx, mode, callback);
}

// For accept and connect alike 1 means a finished handshake. Anything else sends the caller to
// SSL_get_error with the result.
int SSL_accept(SSL* ssl)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_accept(ssl) : -1;
}

int SSL_connect(SSL* ssl)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_connect(ssl) : -1;
}

long SSL_ctrl(SSL* ssl, int command, long larg, void* parg)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_ctrl(ssl, command, larg, parg) : 0;
}

void SSL_free(SSL* ssl)
{
    if (const auto* f = sslLibrary().get())
        f->SSL_free(ssl);
}

// SSL_ERROR_SSL marks a fatal protocol or library error. A value such as SSL_ERROR_WANT_READ would
// instead tell the caller to wait for more data and repeat the operation.
int SSL_get_error(const SSL* ssl, int result)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_get_error(ssl, result) : SSL_ERROR_SSL;
}

void* SSL_get_ex_data(const SSL* ssl, int index)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_get_ex_data(ssl, index) : nullptr;
}

// Index 0 could be a real slot, so the fallback has to be negative.
int SSL_get_ex_data_X509_STORE_CTX_idx()
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_get_ex_data_X509_STORE_CTX_idx() : -1;
}

// The result is a set of flags. Zero means that a close notification has been neither sent nor
// received.
int SSL_get_shutdown(const SSL* ssl)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_get_shutdown(ssl) : 0;
}

int SSL_get_verify_mode(const SSL* ssl)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_get_verify_mode(ssl) : 0;
}

SSL* SSL_new(SSL_CTX* ctx)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_new(ctx) : nullptr;
}

int SSL_read(SSL* ssl, void* buffer, int size)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_read(ssl, buffer, size) : -1;
}

// The real call hands ownership of both BIOs to the SSL object, and SSL_free later releases them
// with it. The fallback takes nothing over.
void SSL_set_bio(SSL* ssl, BIO* readBio, BIO* writeBio)
{
    if (const auto* f = sslLibrary().get())
        f->SSL_set_bio(ssl, readBio, writeBio);
}

int SSL_set_ex_data(SSL* ssl, int index, void* data)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_set_ex_data(ssl, index, data) : 0;
}

void SSL_set_verify(SSL* ssl, int mode, SSL_verify_cb callback)
{
    if (const auto* f = sslLibrary().get())
        f->SSL_set_verify(ssl, mode, callback);
}

// Zero would mean that this side's close notification is sent and the peer's is still awaited,
// which invites a second call. The fallback is therefore -1, an error.
int SSL_shutdown(SSL* ssl)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_shutdown(ssl) : -1;
}

int SSL_write(SSL* ssl, const void* buffer, int size)
{
    const auto* f = sslLibrary().get();
    return f ? f->SSL_write(ssl, buffer, size) : -1;
}

// A method is a constant description owned by libssl, so the caller does not free it.
const SSL_METHOD* TLS_client_method()
{
    const auto* f = sslLibrary().get();
    return f ? f->TLS_client_method() : nullptr;
}

const SSL_METHOD* TLS_method()
{
    const auto* f = sslLibrary().get();
    return f ? f->TLS_method() : nullptr;
}

const SSL_METHOD* TLS_server_method()
{
    const auto* f = sslLibrary().get();
    return f ? f->TLS_server_method() : nullptr;
}

} // extern "C"
