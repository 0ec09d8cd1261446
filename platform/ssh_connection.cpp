/*
 * Carries one SSH client session over libssh, from the connection through the host key check and
 * the logon to a byte stream with the server's sftp subsystem. Calls come in order: Connect, a
 * host key decision, Authenticate, OpenSftp, then Read and Write. The decision is
 * hostKeyAccepted_, set by a pinned fingerprint in Connect, by CheckHostKey or by TrustHostKey,
 * and Authenticate refuses to start without it. The steps share handles_, which owns session and
 * channel, and options_, which Connect copies for the later ones. Read and Write wait in short
 * slices and look at cancelled_ between them.
 */
#include "platform/ssh_connection.h"

#include <libssh/libssh.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxWritePiece = 256 * 1024; // a larger one makes OpenSSH drop the connection
constexpr int kReadSliceMs = 50;              // how soon a cancel is seen in Read
// After logon a blocked write waits this long for the peer's window before
// looking at the cancel flag again.
constexpr long kWriteSliceUsec = 100 * 1000;
// Counts only time without progress: each piece the channel accepts starts it again.
constexpr int kWriteStallLimitMs = 60 * 1000;
// Bounds the logon when a server sends one round of prompts after another.
constexpr int kMaxPromptRounds = 16;
constexpr size_t kLibraryWindow = 1280000; // what libssh keeps open by itself
constexpr size_t kMaxKnownHostsLine = 64 * 1024;

// The standard alphabet without the closing "=", as OpenSSH prints fingerprints. A 32-byte SHA-256
// hash gives 43 characters: ten groups of three bytes make 40, the two bytes left over make 3.
std::string Base64Unpadded(const unsigned char *data, size_t length)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < length because length - 2 would wrap around for a length of 0 or 1.
    for (; i + 2 < length; i += 3) {
        // Three bytes become 24 bits, read off as four 6-bit digits: "Man" is 0x4D616E and gives
        // "TWFu".
        const unsigned v = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8) | data[i + 2];
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    if (i + 1 == length) {
        // One byte left: its 8 bits and four zero bits make two digits, so "M" gives "TQ".
        const unsigned v = unsigned{data[i]} << 16;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
    } else if (i + 2 == length) {
        // Two bytes left: 16 bits and two zero bits make three digits, so "Ma" gives "TWE".
        const unsigned v = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
    }
    return out;
}

// The text is compared as a whole with a pinned fingerprint, so the "SHA256:" prefix and the
// missing padding are part of the format. Empty when the hash cannot be taken, which Connect
// treats as a failure.
std::string Fingerprint(ssh_key key)
{
    unsigned char *hash = nullptr;
    size_t length = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0 || !hash)
        return {};
    std::string text = "SHA256:" + Base64Unpadded(hash, length);
    // The library allocated the hash, so its own function releases it, after the text has been
    // built.
    ssh_clean_pubkey_hash(&hash);
    return text;
}

// RAII for the library's own objects.
struct KeyHolder {
    // Filled by library calls through its address. It stays null when such a call fails, and
    // ssh_key_free accepts that. A copy of the holder would free the key twice.
    ssh_key key = nullptr;
    ~KeyHolder() { ssh_key_free(key); }
};
struct EntryHolder {
    ssh_knownhosts_entry *entry = nullptr;
    ~EntryHolder() { ssh_knownhosts_entry_free(entry); }
};

// HOME wins over the password database. Empty when neither gives a folder; callers test for that
// before adding "/.ssh/...", which would otherwise point below the root folder.
std::string HomeDirectory()
{
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

// Follows symbolic links, so a dangling link counts as missing, as does a path that may not be
// looked at.
bool Exists(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Translates libssh's flags into the kSshAuth bits one by one; a flag without a counterpart here
// is dropped.
unsigned MethodBits(int libraryBits)
{
    unsigned bits = 0;
    if (libraryBits & SSH_AUTH_METHOD_NONE)
        bits |= kSshAuthNone;
    if (libraryBits & SSH_AUTH_METHOD_PASSWORD)
        bits |= kSshAuthPassword;
    if (libraryBits & SSH_AUTH_METHOD_PUBLICKEY)
        bits |= kSshAuthPublicKey;
    if (libraryBits & SSH_AUTH_METHOD_INTERACTIVE)
        bits |= kSshAuthKeyboardInteractive;
    if (libraryBits & SSH_AUTH_METHOD_HOSTBASED)
        bits |= kSshAuthHostBased;
    if (libraryBits & SSH_AUTH_METHOD_GSSAPI_MIC)
        bits |= kSshAuthGssApi;
    return bits;
}

// Travels through libssh as the callback's userdata. ask is borrowed from the caller's credentials
// and must outlive the key import; asked lets TryKeyFile tell a rejected passphrase from one that
// was never requested.
struct PassphraseAsk {
    const std::function<std::optional<std::string>(const std::string &)> *ask = nullptr;
    bool asked = false;
};

// The library asks for a key's passphrase here; without a callback of ours
// it would prompt on the terminal.
int PassphraseCallback(const char *prompt, char *buffer, size_t length, int, int, void *userdata)
{
    auto *ask = static_cast<PassphraseAsk *>(userdata);
    if (!ask || !ask->ask || !*ask->ask || length == 0)
        return -1;
    // Set before the question is put, so a declined or overlong answer counts as asked too.
    ask->asked = true;
    const std::optional<std::string> answer = (*ask->ask)(prompt ? prompt : "Passphrase:");
    // The terminating NUL needs a byte of its own: a buffer of 128 takes at most 127. A longer
    // passphrase is refused rather than cut, since the cut one would be a different passphrase.
    if (!answer || answer->size() >= length)
        return -1;
    std::memcpy(buffer, answer->data(), answer->size());
    buffer[answer->size()] = '\0';
    return 0;
}

} // namespace

// Owns the two libssh objects. The channel goes first because it belongs to the session: ssh_free
// releases the session's channels itself, and freeing the channel afterwards would touch released
// memory.
struct SshConnection::Handles {
    ssh_session session = nullptr;
    ssh_channel channel = nullptr;
    ~Handles()
    {
        if (channel) {
            ssh_channel_close(channel);
            ssh_channel_free(channel);
        }
        if (session) {
            ssh_disconnect(session);
            ssh_free(session);
        }
    }
};

// Names come in the order of the table, whatever the bit values: password and public key together
// give "publickey, password". No known bit at all reads "none", the same as the none method alone.
std::string SshAuthMethodsText(unsigned methods)
{
    static const std::pair<unsigned, const char *> names[] = {
        {kSshAuthPublicKey, "publickey"}, {kSshAuthPassword, "password"},
        {kSshAuthKeyboardInteractive, "keyboard-interactive"}, {kSshAuthHostBased, "hostbased"},
        {kSshAuthGssApi, "gssapi-with-mic"}, {kSshAuthNone, "none"}};
    std::string text;
    for (const auto &[bit, name] : names) {
        if (methods & bit) {
            if (!text.empty())
                text += ", ";
            text += name;
        }
    }
    return text.empty() ? "none" : text;
}

// The order matters: TrustHostKey appends to the first file only, and Connect hands the first two
// to libssh. The known_hosts file in the home folder is thus read but not written to.
std::vector<std::string> DefaultKnownHostsFiles(const std::string &ownFile)
{
    std::vector<std::string> files{ownFile};
    if (const std::string home = HomeDirectory(); !home.empty())
        files.push_back(home + "/.ssh/known_hosts");
    return files;
}

// Constructor and destructor are defined here, where Handles is a complete type, which deleting it
// requires.
SshConnection::SshConnection() = default;
SshConnection::~SshConnection() { Close(); }

// Harmless when nothing is open. Resetting handles_ disconnects through its destructor, and
// clearing hostKeyAccepted_ keeps one server's acceptance from carrying over to the next
// connection. Unread bytes are dropped by zeroing the two positions; inbox_ keeps its memory and
// options_ its values.
void SshConnection::Close()
{
    handles_.reset();
    keyType_.clear();
    fingerprint_.clear();
    hostKeyAccepted_ = false;
    offered_ = 0;
    roundTrip_ = 0;
    inboxStart_ = inboxEnd_ = 0;
}

// Before OpenSftp there is no channel and a live session is enough; afterwards both must be open.
bool SshConnection::Connected() const
{
    return handles_ && handles_->session && ssh_is_connected(handles_->session) &&
           (!handles_->channel || ssh_channel_is_open(handles_->channel));
}

// The library's text lives in the session, so it is copied into the result. With no text there,
// the answer is "connection lost".
std::string SshConnection::LastError() const
{
    if (!handles_ || !handles_->session)
        return "not connected";
    const char *text = ssh_get_error(handles_->session);
    return text && *text ? text : "connection lost";
}

// True means the server was reached and its host key read, not that the key is accepted: without a
// pin, CheckHostKey or TrustHostKey must follow before Authenticate. Once a session exists, a
// failure copies the library's error text first and then calls Close, which frees the session
// holding that text.
bool SshConnection::Connect(const SshConnectOptions &options, std::string &error)
{
    Close();
    options_ = options;
    handles_ = std::make_unique<Handles>();
    ssh_session s = handles_->session = ssh_new();
    // handles_ exists here with a null session, which is why the other methods test both pointers.
    if (!s) {
        error = "cannot make an SSH session";
        return false;
    }
    // The profile names host, port and user; the user's ssh_config could
    // silently send the connection elsewhere (Host aliases, ProxyCommand,
    // another user), so it is not read.
    const bool noConfig = false;
    // ssh_options_set takes untyped pointers, so the type of each local must be the one libssh
    // reads for that option: bool, int, unsigned or long.
    const int noDelay = 1;
    const unsigned port = static_cast<unsigned>(options.port);
    // Split in two because the library takes seconds and microseconds apart: 2500 ms becomes 2 and
    // 500000.
    const long seconds = options.connectTimeoutMs / 1000;
    const long usec = (options.connectTimeoutMs % 1000) * 1000L;
    // The library orders the host key types it asks for by what these
    // files hold, so the first two go to it; CheckHostKey reads them all.
    const std::string own = options.knownHostsFiles.size() > 0 ? options.knownHostsFiles[0] : "/dev/null";
    // An option left unset would make libssh use its own default file, so /dev/null stands for
    // "none".
    const std::string global = options.knownHostsFiles.size() > 1 ? options.knownHostsFiles[1] : "/dev/null";
    // The chain stops at the first refused option, so the error text belongs to that one. Reading
    // of the configuration must be off before ssh_connect, which would do it. Cipher and MAC lists
    // are set for both directions; an empty list or user keeps the library's default.
    if (ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &noConfig) < 0 ||
        ssh_options_set(s, SSH_OPTIONS_HOST, options.host.c_str()) < 0 ||
        ssh_options_set(s, SSH_OPTIONS_PORT, &port) < 0 ||
        (!options.user.empty() && ssh_options_set(s, SSH_OPTIONS_USER, options.user.c_str()) < 0) ||
        ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &seconds) < 0 ||
        ssh_options_set(s, SSH_OPTIONS_TIMEOUT_USEC, &usec) < 0 ||
        ssh_options_set(s, SSH_OPTIONS_NODELAY, &noDelay) < 0 ||
        ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, own.c_str()) < 0 ||
        ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, global.c_str()) < 0 ||
        (!options.ciphers.empty() && (ssh_options_set(s, SSH_OPTIONS_CIPHERS_C_S, options.ciphers.c_str()) < 0 ||
                                      ssh_options_set(s, SSH_OPTIONS_CIPHERS_S_C, options.ciphers.c_str()) < 0)) ||
        (!options.macs.empty() && (ssh_options_set(s, SSH_OPTIONS_HMAC_C_S, options.macs.c_str()) < 0 ||
                                   ssh_options_set(s, SSH_OPTIONS_HMAC_S_C, options.macs.c_str()) < 0))) {
        error = std::string("SSH options refused: ") + ssh_get_error(s);
        Close();
        return false;
    }
    // Covers the TCP connection and the key exchange, so the host key read below is one the server
    // has proved it holds.
    if (ssh_connect(s) != SSH_OK) {
        error = "cannot connect to " + options.host + ":" + std::to_string(options.port) + ": " + ssh_get_error(s);
        Close();
        return false;
    }
    KeyHolder key;
    if (ssh_get_server_publickey(s, &key.key) != SSH_OK || !key.key) {
        error = "the server showed no host key";
        Close();
        return false;
    }
    const char *type = ssh_key_type_to_char(ssh_key_type(key.key));
    keyType_ = type ? type : "unknown";
    fingerprint_ = Fingerprint(key.key);
    if (fingerprint_.empty()) {
        error = "cannot take the host key's fingerprint";
        Close();
        return false;
    }
    // A pin decides alone: a mismatch ends the connection, a match accepts the key without any
    // known_hosts file being consulted.
    if (!options.pinnedFingerprint.empty()) {
        if (fingerprint_ != options.pinnedFingerprint) {
            error = "the server's host key " + fingerprint_ + " is not the pinned " + options.pinnedFingerprint;
            Close();
            return false;
        }
        hostKeyAccepted_ = true;
    }
    return true;
}

// Reads the files in order, and the first line for this host that holds the very key shown ends
// the search: Known, or Error when the line is marked revoked. A different key of the same type is
// only remembered, so an outdated line in one file does not outweigh a matching one further on.
// Changed or Unknown is decided after the last file.
HostKeyCheck SshConnection::CheckHostKey()
{
    HostKeyCheck check;
    if (!handles_ || !handles_->session) {
        check.message = "not connected";
        return check;
    }
    KeyHolder key;
    if (ssh_get_server_publickey(handles_->session, &key.key) != SSH_OK || !key.key) {
        check.message = "the server showed no host key";
        return check;
    }
    // The form known_hosts files use: "example.org" for port 22, "[example.org]:2222" for another,
    // so a key recorded for one port is not taken for a server on another.
    const std::string hostPort =
        options_.port == 22 ? options_.host : "[" + options_.host + "]:" + std::to_string(options_.port);
    bool otherTypes = false;
    for (const std::string &file : options_.knownHostsFiles) {
        std::ifstream in(file);
        if (!in)
            continue; // a file not there yet knows no host
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            // Counted before any line is skipped, so "file:number" in the messages is the line's
            // true place in the file.
            ++number;
            if (line.size() > kMaxKnownHostsLine)
                continue;
            const size_t first = line.find_first_not_of(" \t");
            if (first == std::string::npos || line[first] == '#')
                continue;
            // A view into line, valid until the next getline. It begins at a non-blank character,
            // so front() below has something to read.
            std::string_view rest(line);
            rest.remove_prefix(first);
            bool revoked = false;
            if (rest.front() == '@') {
                // A CA line vouches for certificates, which we never ask for.
                if (rest.substr(0, 9) != "@revoked ")
                    continue;
                revoked = true;
                rest.remove_prefix(9);
                // When only blanks follow, the search gives npos, and removing more than the view
                // holds is undefined; min limits it to the rest.
                rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
            }
            const std::string entryLine(rest);
            EntryHolder entry;
            // Lines that cannot be parsed and lines for other hosts both fail here and are passed
            // over. The copy in entryLine gives the library a terminated string without leading
            // blanks or marker.
            if (ssh_known_hosts_parse_line(hostPort.c_str(), entryLine.c_str(), &entry.entry) != SSH_OK ||
                !entry.entry || !entry.entry->publickey)
                continue;
            const bool same = ssh_key_cmp(key.key, entry.entry->publickey, SSH_KEY_CMP_PUBLIC) == 0;
            const std::string where = file + ":" + std::to_string(number);
            if (revoked) {
                if (same) {
                    check.verdict = HostKeyVerdict::Error;
                    check.message = "the host key " + fingerprint_ + " is marked revoked in " + where;
                    return check;
                }
                // Another key being revoked says nothing about this one, so it counts neither as a
                // recorded key nor as another type.
                continue;
            }
            if (same) {
                check.verdict = HostKeyVerdict::Known;
                check.message = "host key " + fingerprint_ + " known from " + where;
                // Acceptance happens right here: after Known, Authenticate may follow with no
                // further call.
                hostKeyAccepted_ = true;
                return check;
            }
            // Only a key of the same type contradicts the one shown, and the first such line is
            // kept for the message. If the server shows an Ed25519 key and the files hold only its
            // RSA key, the verdict is Unknown with a remark, not Changed.
            if (ssh_key_type(key.key) == ssh_key_type(entry.entry->publickey)) {
                if (check.recordedFingerprint.empty()) {
                    check.recordedFingerprint = Fingerprint(entry.entry->publickey);
                    check.recordedWhere = where;
                }
            } else {
                otherTypes = true;
            }
        }
    }
    if (!check.recordedFingerprint.empty()) {
        check.verdict = HostKeyVerdict::Changed;
        check.message = "the host key of " + hostPort + " has changed: the server shows " + fingerprint_ +
                        ", " + check.recordedWhere + " holds " + check.recordedFingerprint;
        return check;
    }
    check.verdict = HostKeyVerdict::Unknown;
    check.message = "the host key of " + hostPort + " is not known: " + keyType_ + " " + fingerprint_;
    if (otherTypes)
        check.message += " (keys of another type are known for it)";
    return check;
}

// Records the server's key in the first known_hosts file and accepts it for this connection.
// Acceptance comes last: when the line cannot be written, hostKeyAccepted_ stays as it was.
bool SshConnection::TrustHostKey(std::string &error)
{
    if (!handles_ || !handles_->session || options_.knownHostsFiles.empty()) {
        error = "no connection or no known_hosts file to write";
        return false;
    }
    char *entry = nullptr;
    if (ssh_session_export_known_hosts_entry(handles_->session, &entry) != SSH_OK || !entry) {
        error = std::string("cannot write the host key: ") + ssh_get_error(handles_->session);
        return false;
    }
    std::string line = entry;
    ssh_string_free_char(entry);
    // Without a line end, the next entry appended would run into this one.
    if (line.empty() || line.back() != '\n')
        line += '\n';
    const std::filesystem::path file = options_.knownHostsFiles.front();
    std::error_code ec;
    // Only a folder made here gets mode 0700; an existing one keeps its own. An error in making it
    // is not reported at this point but shows when the file cannot be opened.
    if (file.has_parent_path() && !std::filesystem::exists(file.parent_path(), ec)) {
        std::filesystem::create_directories(file.parent_path(), ec);
        ::chmod(file.parent_path().c_str(), 0700);
    }
    // Must be asked before the stream opens, because opening in append mode creates the file.
    const bool fresh = !Exists(file.string());
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << line;
    out.close();
    // Tested after close, so a failure in flushing the buffered line, such as a full disk, is seen
    // too.
    if (!out) {
        error = "cannot append to " + file.string();
        return false;
    }
    if (fresh)
        ::chmod(file.c_str(), 0600);
    hostKeyAccepted_ = true;
    return true;
}

// Offers one private key and puts the reason in why when it does not complete the logon. A public
// half that is missing or unreadable only skips the first question.
bool SshConnection::TryKeyFile(const std::string &path, const SshCredentials &credentials, std::string &why)
{
    ssh_session s = handles_->session;
    // Asking the server about the public half first spares a passphrase
    // prompt for a key it would refuse anyway.
    if (Exists(path + ".pub")) {
        KeyHolder pub;
        if (ssh_pki_import_pubkey_file((path + ".pub").c_str(), &pub.key) == SSH_OK) {
            const int rc = ssh_userauth_try_publickey(s, nullptr, pub.key);
            if (rc == SSH_AUTH_ERROR) {
                why = std::string("error: ") + ssh_get_error(s);
                return false;
            }
            if (rc == SSH_AUTH_DENIED) {
                why = "the server does not take this key";
                return false;
            }
        }
    }
    // The import gets no passphrase directly, so the callback is asked only when the key turns out
    // to be encrypted. ask points into credentials, which outlives the call.
    PassphraseAsk ask{&credentials.passphrase};
    KeyHolder priv;
    if (ssh_pki_import_privkey_file(path.c_str(), nullptr, PassphraseCallback, &ask, &priv.key) != SSH_OK) {
        why = ask.asked ? "cannot read the key (wrong passphrase?)"
                        : (credentials.passphrase ? "cannot read the key" : "cannot read the key (no passphrase given)");
        return false;
    }
    const int rc = ssh_userauth_publickey(s, nullptr, priv.key);
    if (rc == SSH_AUTH_SUCCESS)
        return true;
    // A partial success is still false: the key was right, but the logon is not complete, so
    // Authenticate goes on to the next method.
    if (rc == SSH_AUTH_PARTIAL)
        why = "accepted, but the server wants another method as well";
    else if (rc == SSH_AUTH_DENIED)
        why = "refused by the server";
    else
        why = std::string("error: ") + ssh_get_error(s);
    return false;
}

// The first call opens the method; SSH_AUTH_INFO then means that prompts are waiting. Each round
// sets all answers, and the next call sends them and fetches the server's reply. A round without
// prompts still needs that call. credentials.answerPrompt must not be empty, which Authenticate
// has checked.
bool SshConnection::KeyboardInteractive(const SshCredentials &credentials, std::string &why)
{
    ssh_session s = handles_->session;
    int rc = ssh_userauth_kbdint(s, nullptr, nullptr);
    for (int round = 0; rc == SSH_AUTH_INFO && round < kMaxPromptRounds; ++round) {
        const int prompts = ssh_userauth_kbdint_getnprompts(s);
        const char *name = ssh_userauth_kbdint_getname(s);
        const char *instruction = ssh_userauth_kbdint_getinstruction(s);
        for (int i = 0; i < prompts; ++i) {
            char echo = 0;
            const char *prompt = ssh_userauth_kbdint_getprompt(s, static_cast<unsigned>(i), &echo);
            const std::optional<std::string> answer = credentials.answerPrompt(
                name ? name : "", instruction ? instruction : "", prompt ? prompt : "", echo != 0);
            // No answer abandons the whole method, while an empty string is a real answer and is
            // sent.
            if (!answer) {
                why = std::string("no answer to the prompt \"") + (prompt ? prompt : "") + "\"";
                return false;
            }
            if (ssh_userauth_kbdint_setanswer(s, static_cast<unsigned>(i), answer->c_str()) < 0) {
                why = std::string("error: ") + ssh_get_error(s);
                return false;
            }
        }
        rc = ssh_userauth_kbdint(s, nullptr, nullptr);
    }
    if (rc == SSH_AUTH_SUCCESS)
        return true;
    if (rc == SSH_AUTH_INFO)
        why = "the server kept asking";
    else if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL)
        why = "refused by the server";
    else
        why = std::string("error: ") + ssh_get_error(s);
    return false;
}

// Tries the agent, key files, password and keyboard-interactive in that order and returns at the
// first success. Each failure is collected, so the final text names them all: "logon refused; the
// server offers password; password: refused by the server".
bool SshConnection::Authenticate(const SshCredentials &credentials, std::string &error)
{
    if (!handles_ || !handles_->session) {
        error = "not connected";
        return false;
    }
    // Stands before the first logon request, so neither a user name nor a credential goes to a
    // server whose key was not accepted.
    if (!hostKeyAccepted_) {
        error = "the server's host key " + fingerprint_ + " was not accepted";
        return false;
    }
    ssh_session s = handles_->session;
    // This request comes first because the server's reply to it is what fills ssh_userauth_list.
    // Some servers let the user in on it alone.
    const int none = ssh_userauth_none(s, nullptr);
    if (none == SSH_AUTH_SUCCESS)
        return true;
    if (none == SSH_AUTH_ERROR) {
        error = std::string("logon failed: ") + ssh_get_error(s);
        return false;
    }
    offered_ = MethodBits(ssh_userauth_list(s, nullptr));
    std::vector<std::string> failures;
    // Asks for the list again before each method, because a partial success can change it: after
    // an accepted key the server may offer only a password. offered_ therefore holds the latest
    // list, which the final error shows.
    const auto offers = [&](unsigned bit) {
        offered_ = MethodBits(ssh_userauth_list(s, nullptr));
        return (offered_ & bit) != 0;
    };

    if (credentials.useAgent && offers(kSshAuthPublicKey)) {
        const char *sock = std::getenv("SSH_AUTH_SOCK");
        if (sock && *sock) {
            const int rc = ssh_userauth_agent(s, nullptr);
            if (rc == SSH_AUTH_SUCCESS)
                return true;
            failures.push_back(rc == SSH_AUTH_ERROR ? std::string("agent: ") + ssh_get_error(s)
                                                    : "agent: no key of the agent was taken");
        }
    }
    if (offers(kSshAuthPublicKey)) {
        std::vector<std::string> keys;
        // A named key file replaces the default ones; they are not tried after it.
        if (!credentials.keyFile.empty()) {
            keys.push_back(credentials.keyFile);
        } else if (credentials.tryDefaultKeys) {
            const std::string home = HomeDirectory();
            for (const char *name : {"id_ed25519", "id_ecdsa", "id_rsa"})
                if (!home.empty() && Exists(home + "/.ssh/" + name))
                    keys.push_back(home + "/.ssh/" + name);
        }
        for (const std::string &key : keys) {
            std::string why;
            if (TryKeyFile(key, credentials, why))
                return true;
            failures.push_back("key " + key + ": " + why);
            // Servers may hang up after too many tries, and then further keys would only add
            // misleading failures.
            if (!ssh_is_connected(s))
                break;
        }
    }
    if (credentials.password && offers(kSshAuthPassword)) {
        const int rc = ssh_userauth_password(s, nullptr, credentials.password->c_str());
        if (rc == SSH_AUTH_SUCCESS)
            return true;
        failures.push_back(rc == SSH_AUTH_ERROR ? std::string("password: ") + ssh_get_error(s)
                                                : "password: refused by the server");
    }
    if (credentials.answerPrompt && offers(kSshAuthKeyboardInteractive)) {
        std::string why;
        if (KeyboardInteractive(credentials, why))
            return true;
        failures.push_back("keyboard-interactive: " + why);
    }
    error = "logon refused; the server offers " + SshAuthMethodsText(offered_);
    if (failures.empty())
        error += ", and no credentials given fit those";
    for (const std::string &f : failures)
        error += "; " + f;
    return false;
}

// Needs a session that is already logged on. Besides opening the channel it measures the round
// trip and sizes inbox_ from it, which later decides how Read fetches its bytes.
bool SshConnection::OpenSftp(std::string &error)
{
    if (!handles_ || !handles_->session) {
        error = "not connected";
        return false;
    }
    ssh_session s = handles_->session;
    handles_->channel = ssh_channel_new(s);
    if (!handles_->channel || ssh_channel_open_session(handles_->channel) != SSH_OK) {
        error = std::string("cannot open a channel: ") + ssh_get_error(s);
        return false;
    }
    // The server answers the subsystem request as soon as it has started it,
    // so the answer takes about one round trip: what the receive window is
    // sized by. (The kernel's own figure is no better: it sees only the next
    // hop, and delayed acknowledgements swell it.)
    const auto asked = std::chrono::steady_clock::now();
    const int subsystem = ssh_channel_request_subsystem(handles_->channel, "sftp");
    roundTrip_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    if (subsystem != SSH_OK) {
        error = std::string("the server refused the sftp subsystem: ") + ssh_get_error(s);
        return false;
    }
    // From here on a library call waits at most this long, so a write that
    // waits for window returns to us to look at the cancel flag.
    const long zero = 0, slice = kWriteSliceUsec;
    // The two values add up, so the seconds are set to zero to leave just the slice.
    ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &zero);
    ssh_options_set(s, SSH_OPTIONS_TIMEOUT_USEC, &slice);
    constexpr double kWindowRate = 256.0 * 1024 * 1024; // bytes per second of round trip
    constexpr size_t kLeastWindow = 1 << 20;
    // Keeps the upper bound from falling below the lower one, for which std::clamp is undefined: a
    // receiveWindow of 0 still gives 1 MiB.
    const size_t most = std::max<size_t>(options_.receiveWindow, kLeastWindow);
    // Round trip times rate is the amount in flight: 20 ms gives about 5.4 million bytes, while 1
    // ms gives about 268,000 and is raised to 1 MiB. options_.receiveWindow caps long round trips.
    const size_t window = std::clamp(static_cast<size_t>(roundTrip_ * kWindowRate), kLeastWindow, most);
    inbox_.assign(window, '\0');
    inboxStart_ = inboxEnd_ = 0;
    return true;
}

// All or nothing for the caller: length when everything was handed to the channel, else -1. After
// -1 some pieces may already have gone out, so the same data cannot simply be sent again on this
// stream.
long SshConnection::Write(const void *data, size_t length)
{
    if (!handles_ || !handles_->channel)
        return -1;
    const char *p = static_cast<const char *>(data);
    size_t left = length;
    auto stalledSince = std::chrono::steady_clock::now();
    while (left > 0) {
        if (cancelled_.load())
            return -1;
        const size_t piece = std::min(left, kMaxWritePiece);
        const int n = ssh_channel_write(handles_->channel, p, static_cast<uint32_t>(piece));
        if (n < 0)
            return -1;
        // Zero means no window opened during the slice, which is no error in itself. The loop
        // tries again unless the channel or session has gone or the stall limit has passed.
        if (n == 0) {
            if (!ssh_channel_is_open(handles_->channel) || !ssh_is_connected(handles_->session))
                return -1;
            if (std::chrono::steady_clock::now() - stalledSince > std::chrono::milliseconds(kWriteStallLimitMs))
                return -1;
            continue;
        }
        stalledSince = std::chrono::steady_clock::now();
        p += n;
        left -= static_cast<size_t>(n);
    }
    return static_cast<long>(length);
}

// Hands out no more than is there: of 100 bytes held, a request for 60 gets 60 and the next one
// 40. Both positions return to 0 once the inbox is empty.
long SshConnection::ReadBuffered(void *buffer, size_t length)
{
    const size_t n = std::min(length, inboxEnd_ - inboxStart_);
    std::memcpy(buffer, inbox_.data() + inboxStart_, n);
    inboxStart_ += n;
    if (inboxStart_ == inboxEnd_)
        inboxStart_ = inboxEnd_ = 0;
    return static_cast<long>(n);
}

// Gives the bytes that are there, which may be fewer than length, or kClosed, kCancelled or
// kTimedOut. Bytes already in the inbox come first, even after a cancel or a closed connection.
// The deadline is tested after the read, so a timeout of 0 still looks once.
long SshConnection::Read(void *buffer, size_t length, int timeoutMs)
{
    if (length == 0)
        return 0;
    if (inboxEnd_ > inboxStart_)
        return ReadBuffered(buffer, length);
    if (!handles_ || !handles_->channel)
        return kClosed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (cancelled_.load())
            return kCancelled;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A timeout of 120 ms is waited out as about 50, 50 and 20. The lower bound of 1 matters
        // once the deadline has passed: a negative timeout would let libssh wait without limit.
        const int slice = static_cast<int>(std::clamp<long long>(left.count(), 1, kReadSliceMs));
        // The library widens its window to the size of a read: for a window
        // wider than its own the whole inbox is asked for; else the bytes go
        // straight to the caller, sparing a copy.
        if (length >= inbox_.size() || inbox_.size() <= kLibraryWindow) {
            // The cap of 1 GiB keeps the count within the 32-bit argument and the int that comes
            // back.
            const int n = ssh_channel_read_timeout(handles_->channel, buffer,
                                                   static_cast<uint32_t>(std::min<size_t>(length, 1u << 30)), 0, slice);
            if (n > 0)
                return n;
            // SSH_AGAIN only says that nothing arrived in this slice. A result of 0 can mean that
            // or the end of the stream, which the next test tells apart.
            if (n < 0 && n != SSH_AGAIN)
                return kClosed;
            if (ssh_channel_is_eof(handles_->channel) || !ssh_channel_is_open(handles_->channel))
                return kClosed;
            if (std::chrono::steady_clock::now() >= deadline)
                return kTimedOut;
            continue;
        }
        // The request is for the full inbox even when the caller wants a few bytes, since its size
        // is what widens the window. Overwriting from the start loses nothing: a non-empty inbox
        // was served at the top.
        const int n = ssh_channel_read_timeout(handles_->channel, inbox_.data(), static_cast<uint32_t>(inbox_.size()), 0,
                                               slice);
        if (n > 0) {
            inboxStart_ = 0;
            inboxEnd_ = static_cast<size_t>(n);
            return ReadBuffered(buffer, length);
        }
        if (n < 0 && n != SSH_AGAIN)
            return kClosed;
        if (ssh_channel_is_eof(handles_->channel) || !ssh_channel_is_open(handles_->channel))
            return kClosed;
        if (std::chrono::steady_clock::now() >= deadline)
            return kTimedOut;
    }
}
