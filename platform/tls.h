#pragma once
// TLS over our sockets (OpenSSL): the control connection's session, the data
// connections that resume it, and what a server's certificate says.
#include <string>

// What the user is shown about a server's certificate, and why it did not
// verify (empty problem: it verified against the system's trust store and
// names the host).
struct CertificateInfo {
    std::string subject;   // one line, e.g. "CN=ftp.example.org, O=Example"
    std::string issuer;    // one line
    std::string notBefore; // "2026-12-16 08:00:00 UTC"
    std::string notAfter;
    std::string sha256;    // lower-case hex of the DER certificate's SHA-256, no colons
    std::string problem;   // "self-signed certificate", "certificate has expired", ...
};
