#include "platform/secret_store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>

#ifdef TESSIV_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace {

std::atomic<bool> serviceMissing{false};

#ifdef TESSIV_HAVE_LIBSECRET

// Long enough for a keyring on this machine to answer, short enough that a
// dead one only delays the start a little.
constexpr auto kCallLimit = std::chrono::seconds(4);

// The attributes are the whole key: the service hands out a secret only when
// every one of them is the same.
const SecretSchema *Schema()
{
    static const SecretSchema schema = {"tessivane.RoutePassword",
                                        SECRET_SCHEMA_NONE,
                                        {{"file", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"port", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                         {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"tls", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                         {"firewall", SECRET_SCHEMA_ATTRIBUTE_BOOLEAN},
                                         {"firewall-host", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"firewall-port", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                         {"firewall-kind", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Secrets saved before they were bound to a file and a route: only ever
// deleted, since any settings file naming the profile would have found them.
const SecretSchema *EarlierSchema()
{
    static const SecretSchema schema = {"tessivane.ProfilePassword",
                                        SECRET_SCHEMA_NONE,
                                        {{"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"port", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                         {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

struct UnrefTable {
    void operator()(GHashTable *t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, UnrefTable>;

Attributes NoAttributes() { return Attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free)); }

void Put(const Attributes &attributes, const char *name, const std::string &value)
{
    g_hash_table_insert(attributes.get(), g_strdup(name), g_strdup(value.c_str()));
}

Attributes AttributesOf(const SecretKey &key)
{
    Attributes a = NoAttributes();
    Put(a, "file", key.settingsFile);
    Put(a, "profile", key.profile);
    Put(a, "host", key.host);
    Put(a, "port", std::to_string(key.port));
    Put(a, "user", key.user);
    Put(a, "tls", std::to_string(key.tls));
    Put(a, "firewall", key.firewall ? "true" : "false");
    Put(a, "firewall-host", key.firewallHost);
    Put(a, "firewall-port", std::to_string(key.firewallPort));
    Put(a, "firewall-kind", std::to_string(key.firewallKind));
    return a;
}

// GDBus would otherwise try to launch a bus of its own (dbus-launch) when
// none is named, which can take long or start daemons behind the user's back.
bool SessionBusNamed()
{
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/')
        return false;
    struct stat st {};
    return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

struct GErrorFree {
    void operator()(GError *e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct UnrefCancellable {
    void operator()(GCancellable *c) const { g_object_unref(c); }
};

// Runs a blocking libsecret call with a cancellable that a watchdog cancels
// after kCallLimit. call gets the cancellable and the error slot.
template <typename Call> void Bounded(Call call, ErrorPtr &error)
{
    std::unique_ptr<GCancellable, UnrefCancellable> cancellable(g_cancellable_new());
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!done.wait_for(lock, kCallLimit, [&] { return finished; }))
            g_cancellable_cancel(cancellable.get());
    });
    GError *raw = nullptr;
    call(cancellable.get(), &raw);
    {
        std::lock_guard lock(m);
        finished = true;
    }
    done.notify_one();
    watchdog.join();
    error.reset(raw);
}

// Any failure to talk to the service counts as no service, for the rest of
// the run: the caller falls back to the settings file.
SecretStatus Failed()
{
    serviceMissing = true;
    return SecretStatus::NoService;
}

// Removes every secret of the schema that has these attributes.
SecretStatus Clear(const SecretSchema *schema, const Attributes &attributes)
{
    gboolean removed = FALSE;
    ErrorPtr error;
    Bounded([&](GCancellable *c, GError **e) { removed = secret_password_clearv_sync(schema, attributes.get(), c, e); },
            error);
    if (error)
        return Failed();
    return removed ? SecretStatus::Ok : SecretStatus::NotFound;
}

#endif

} // namespace

#ifdef TESSIV_HAVE_LIBSECRET

SecretStatus StoreSecret(const SecretKey &key, std::string_view secret)
{
    if (serviceMissing || !SessionBusNamed())
        return Failed();
    const std::string value(secret);
    const std::string label =
        "Tessivane password for " + key.user + "@" + key.host + " (" + key.profile + " in " + key.settingsFile + ")";
    const Attributes attributes = AttributesOf(key);
    gboolean ok = FALSE;
    ErrorPtr error;
    Bounded(
        [&](GCancellable *c, GError **e) {
            ok = secret_password_storev_sync(Schema(), attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                             value.c_str(), c, e);
        },
        error);
    return ok && !error ? SecretStatus::Ok : Failed();
}

SecretStatus LookupSecret(const SecretKey &key, std::string &secret)
{
    if (serviceMissing || !SessionBusNamed())
        return Failed();
    const Attributes attributes = AttributesOf(key);
    gchar *found = nullptr;
    ErrorPtr error;
    Bounded([&](GCancellable *c, GError **e) { found = secret_password_lookupv_sync(Schema(), attributes.get(), c, e); },
            error);
    if (error) {
        if (found)
            secret_password_free(found);
        return Failed();
    }
    if (!found)
        return SecretStatus::NotFound;
    secret = found;
    secret_password_free(found);
    return SecretStatus::Ok;
}

SecretStatus DeleteSecrets(std::string_view settingsFile, std::string_view profile)
{
    if (serviceMissing || !SessionBusNamed())
        return Failed();
    const Attributes current = NoAttributes();
    Put(current, "file", std::string(settingsFile));
    Put(current, "profile", std::string(profile));
    const Attributes earlier = NoAttributes();
    Put(earlier, "profile", std::string(profile));
    const SecretStatus ofFile = Clear(Schema(), current);
    if (ofFile == SecretStatus::NoService)
        return ofFile;
    const SecretStatus unbound = Clear(EarlierSchema(), earlier);
    if (unbound == SecretStatus::NoService)
        return unbound;
    return ofFile == SecretStatus::Ok || unbound == SecretStatus::Ok ? SecretStatus::Ok : SecretStatus::NotFound;
}

#else

// Built without libsecret: there is never a service, and the settings file
// keeps the passwords as it always did.
SecretStatus StoreSecret(const SecretKey &, std::string_view) { return SecretStatus::NoService; }
SecretStatus LookupSecret(const SecretKey &, std::string &) { return SecretStatus::NoService; }
SecretStatus DeleteSecrets(std::string_view, std::string_view) { return SecretStatus::NoService; }

#endif

void ResetSecretServiceForTest() { serviceMissing = false; }
