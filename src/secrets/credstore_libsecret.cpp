// The credential store on Linux: the Secret Service (gnome-keyring, KeePassXC, ...) over the
// D-Bus session bus, through libsecret. An entry is an item with the attributes "service" and
// "reference" in the default collection, labelled "SERVICE:REFERENCE".
//
// libsecret and the GLib it brings along are loaded only once a session bus is known to exist:
// most sessions run where there is none, and the libraries cost megabytes and milliseconds at
// every start. The header gives the types; every function comes from the loaded library.
#include <dlfcn.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "secrets/backend.hpp"
#include "secrets/credstore_system.hpp"

namespace vesk::secrets::credstore::system {
namespace {

#define VESK_LIBSECRET_FUNCTIONS(X)      \
  X(g_bus_get_sync)                      \
  X(g_cancellable_cancel)                \
  X(g_cancellable_new)                   \
  X(g_dbus_connection_call_sync)         \
  X(g_dbus_connection_set_exit_on_close) \
  X(g_error_free)                        \
  X(g_hash_table_insert)                 \
  X(g_hash_table_new)                    \
  X(g_hash_table_unref)                  \
  X(g_log_set_writer_func)               \
  X(g_object_unref)                      \
  X(g_str_equal)                         \
  X(g_str_hash)                          \
  X(g_utf8_validate)                     \
  X(g_variant_get)                       \
  X(g_variant_new)                       \
  X(g_variant_unref)                     \
  X(secret_service_clear_sync)           \
  X(secret_service_get_sync)             \
  X(secret_service_lookup_sync)          \
  X(secret_service_store_sync)           \
  X(secret_value_get)                    \
  X(secret_value_new)                    \
  X(secret_value_unref)

struct Library {
#define VESK_DECLARE(name) decltype(&::name) name = nullptr;
  VESK_LIBSECRET_FUNCTIONS(VESK_DECLARE)
#undef VESK_DECLARE
};

// The library, loaded at the first call and kept (GLib cannot be unloaded); null when it is
// not installed or lacks a function.
const Library* Load() {
  static const Library* const loaded = []() -> const Library* {
    void* handle = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static Library lib;
    bool complete = true;
    auto bind = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
      complete = complete && function != nullptr;
    };
#define VESK_BIND(name) bind(lib.name, #name);
    VESK_LIBSECRET_FUNCTIONS(VESK_BIND)
#undef VESK_BIND
    return complete ? &lib : nullptr;
  }();
  return loaded;
}

// Only for code that runs after Load() succeeded.
const Library& Lib() {
  return *Load();
}

Result<void> Loaded() {
  if (Load() == nullptr) return Fail("Secret Service 不可用: 未安装 libsecret-1.so.0");
  return {};
}

struct GObjectUnref {
  void operator()(gpointer object) const { Lib().g_object_unref(object); }
};
struct HashTableUnref {
  void operator()(GHashTable* table) const { Lib().g_hash_table_unref(table); }
};
struct ValueUnref {
  void operator()(SecretValue* value) const { Lib().secret_value_unref(value); }
};
struct VariantUnref {
  void operator()(GVariant* variant) const { Lib().g_variant_unref(variant); }
};

// Collects the error of one GLib call and turns it into ours.
class GErrorSlot {
 public:
  GErrorSlot() = default;
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;
  ~GErrorSlot() {
    if (error_ != nullptr) Lib().g_error_free(error_);
  }
  GError** Out() { return &error_; }
  bool Failed() const { return error_ != nullptr; }
  Error Take(std::string_view what) const {
    return Error(Format("Secret Service %s: %s", what, error_->message));
  }

 private:
  GError* error_ = nullptr;
};

// A cancellable that fires at the deadline, so that a call on a hung bus or a service waiting for
// an unlock prompt gives up in time. Without a deadline it never fires.
class Cancellable {
 public:
  explicit Cancellable(Deadline deadline) : cancellable_(Lib().g_cancellable_new()) {
    if (!deadline) return;
    watchdog_ = std::thread([this, when = *deadline] {
      std::unique_lock lock(mutex_);
      if (!wake_.wait_until(lock, when, [this] { return done_; })) {
        Lib().g_cancellable_cancel(cancellable_.get());
      }
    });
  }
  Cancellable(const Cancellable&) = delete;
  Cancellable& operator=(const Cancellable&) = delete;
  ~Cancellable() {
    if (!watchdog_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    watchdog_.join();
  }
  GCancellable* Get() const { return cancellable_.get(); }

 private:
  std::unique_ptr<GCancellable, GObjectUnref> cancellable_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread watchdog_;
};

// The D-Bus method-call time-out in milliseconds for a deadline (-1: the bus default).
int TimeoutMs(Deadline deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      *deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
}

const SecretSchema* Schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "vesk";
    // Lookups match the attributes alone, whichever program wrote the item.
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"reference", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// The table points into the strings, which outlive every call that uses it.
std::unique_ptr<GHashTable, HashTableUnref> Attributes(const std::string& service,
                                                       const std::string& ref) {
  std::unique_ptr<GHashTable, HashTableUnref> table(
      Lib().g_hash_table_new(Lib().g_str_hash, Lib().g_str_equal));
  Lib().g_hash_table_insert(table.get(), const_cast<char*>("service"),
                            const_cast<char*>(service.c_str()));
  Lib().g_hash_table_insert(table.get(), const_cast<char*>("reference"),
                            const_cast<char*>(ref.c_str()));
  return table;
}

// D-Bus carries attribute values as strings, which must be valid UTF-8.
Result<void> CheckText(const std::string& service, const std::string& ref) {
  if (!Lib().g_utf8_validate(service.data(), static_cast<gssize>(service.size()), nullptr) ||
      !Lib().g_utf8_validate(ref.data(), static_cast<gssize>(ref.size()), nullptr)) {
    return Fail("凭据引用名不是有效的 UTF-8 文本");
  }
  return {};
}

// GLib and libsecret print their own warnings and criticals on standard error, which would land
// in the middle of the user's console dialogue; their failures reach us as errors anyway.
void SilenceLibraryLogs() {
  static std::once_flag once;
  std::call_once(once, [] {
    Lib().g_log_set_writer_func(
        [](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; },
        nullptr, nullptr);
  });
}

// GLib's shared session connection, which libsecret uses too.
Result<std::unique_ptr<GDBusConnection, GObjectUnref>> SessionBus(const Cancellable& cancel) {
  SilenceLibraryLogs();
  GErrorSlot error;
  GDBusConnection* bus = Lib().g_bus_get_sync(G_BUS_TYPE_SESSION, cancel.Get(), error.Out());
  if (bus == nullptr) return Fail(error.Take("连接会话总线"));
  // GLib would end the whole process when the bus goes away; a lost bus is only an error here.
  Lib().g_dbus_connection_set_exit_on_close(bus, FALSE);
  return std::unique_ptr<GDBusConnection, GObjectUnref>(bus);
}

Result<std::unique_ptr<SecretService, GObjectUnref>> Service(const Cancellable& cancel) {
  // GLib holds the shared connection weakly: keep it until libsecret's proxy holds it.
  auto bus = SessionBus(cancel);
  if (!bus) return Fail(bus.error());
  GErrorSlot error;
  SecretService* service =
      Lib().secret_service_get_sync(SECRET_SERVICE_NONE, cancel.Get(), error.Out());
  if (service == nullptr) return Fail(error.Take("连接"));
  return std::unique_ptr<SecretService, GObjectUnref>(service);
}

}  // namespace

Result<void> Write(const std::string& service, const std::string& ref, const std::string& secret,
                   Deadline deadline) {
  if (auto loaded = Loaded(); !loaded) return loaded;
  if (auto checked = CheckText(service, ref); !checked) return checked;
  Cancellable cancel(deadline);
  auto store = Service(cancel);
  if (!store) return Fail(store.error());
  const std::string label = service + ":" + ref;
  std::unique_ptr<SecretValue, ValueUnref> value(
      Lib().secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  GErrorSlot error;
  if (!Lib().secret_service_store_sync(store->get(), Schema(), Attributes(service, ref).get(),
                                       SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
                                       cancel.Get(), error.Out())) {
    return Fail(error.Take("写入"));
  }
  return {};
}

Result<std::string> Read(const std::string& service, const std::string& ref, Deadline deadline) {
  if (auto loaded = Loaded(); !loaded) return Fail(loaded.error());
  if (auto checked = CheckText(service, ref); !checked) return Fail(checked.error());
  Cancellable cancel(deadline);
  auto store = Service(cancel);
  if (!store) return Fail(store.error());
  GErrorSlot error;
  std::unique_ptr<SecretValue, ValueUnref> value(Lib().secret_service_lookup_sync(
      store->get(), Schema(), Attributes(service, ref).get(), cancel.Get(), error.Out()));
  if (error.Failed()) return Fail(error.Take("读取"));
  if (value == nullptr) return Fail(ErrSecretNotFound());
  gsize length = 0;
  const gchar* bytes = Lib().secret_value_get(value.get(), &length);
  return std::string(bytes, length);
}

Result<void> Remove(const std::string& service, const std::string& ref, Deadline deadline) {
  if (auto loaded = Loaded(); !loaded) return loaded;
  if (auto checked = CheckText(service, ref); !checked) return checked;
  Cancellable cancel(deadline);
  auto store = Service(cancel);
  if (!store) return Fail(store.error());
  GErrorSlot error;
  const bool removed = Lib().secret_service_clear_sync(
      store->get(), Schema(), Attributes(service, ref).get(), cancel.Get(), error.Out());
  if (error.Failed()) return Fail(error.Take("删除"));
  if (!removed) return Fail(ErrSecretNotFound());
  return {};
}

bool Reachable(Deadline deadline) {
  // Without an address GLib would try to launch a bus of its own.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return false;
  // A missing library means no credential store, as a missing bus does.
  if (Load() == nullptr) return false;
  Cancellable cancel(deadline);
  auto bus = SessionBus(cancel);
  if (!bus) return false;
  // Asking for the owner (and never calling the service before it has one) keeps the bus from
  // activating a keyring daemon on our behalf.
  GErrorSlot error;
  std::unique_ptr<GVariant, VariantUnref> reply(Lib().g_dbus_connection_call_sync(
      bus->get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", Lib().g_variant_new("(s)", "org.freedesktop.secrets"),
      reinterpret_cast<const GVariantType*>("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      TimeoutMs(deadline), cancel.Get(), error.Out()));
  if (reply == nullptr) return false;
  gboolean owned_name = FALSE;
  Lib().g_variant_get(reply.get(), "(b)", &owned_name);
  return owned_name != FALSE;
}

}  // namespace vesk::secrets::credstore::system
