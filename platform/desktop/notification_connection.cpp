// The notification calls over one private bus connection: Notify with its
// hints, and GetCapabilities to learn whether bodies are read as markup.
#include "desktop_internal.h"

#include <algorithm>
#include <string_view>

namespace trsm::platform::desktop {
namespace {

// Owns a GLib allocation.
struct GFreeDeleter {
  // Paired with OwnedText so that strings GLib allocates, such as the results of g_utf8_make_valid
  // and g_markup_escape_text, are released with g_free once they have been copied into a
  // std::string.
  void operator()(void* pointer) const { g_free(pointer); }
};
using OwnedText = std::unique_ptr<char, GFreeDeleter>;

struct VariantDeleter {
  // Releases the reply that g_dbus_connection_call_sync hands back, so every return path of the
  // calls below drops it.
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

// Text that a bus string may carry: bytes that are not UTF-8 become
// replacement characters instead of failing the whole message.
std::string ValidText(const std::string& text) {
  // The usual case returns the text unchanged. A NUL byte is checked for separately because a bus
  // string cannot carry one, even when the text is valid UTF-8.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) &&
      text.find('\0') == std::string::npos)
    return text;
  std::string clean = text;
  // Everything from the first NUL onward is cut, not only the NUL itself: "ab\0cd" becomes "ab".
  clean.erase(std::find(clean.begin(), clean.end(), '\0'), clean.end());
  OwnedText valid(g_utf8_make_valid(clean.data(), static_cast<gssize>(clean.size())));
  // The GLib buffer is copied into the returned std::string before OwnedText frees it.
  return valid.get();
}

GVariant* NotifyArguments(const std::string& app_name, uint32_t replaces_id, const Notice& notice, bool markup) {
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // The urgency is sent as a byte, and the recorder only records a byte-typed hint.
  // Urgency::kCritical arrives as 2 and Urgency::kNormal as 1, as the tests check.
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(static_cast<guchar>(notice.urgency)));
  // An empty category is left out of the hints rather than sent as an empty string.
  if (!notice.category.empty())
    g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string(ValidText(notice.category).c_str()));
  const std::string app = ValidText(app_name);
  const std::string icon = ValidText(notice.icon);
  const std::string summary = ValidText(notice.summary);
  // BodyForService validates the body itself, and it escapes markup only when the service listed
  // body-markup.
  const std::string body = BodyForService(notice.body, markup);
  constexpr gint32 kServerDefaultExpiry = -1;
  // The nullptr fills the actions slot, so no actions are sent. g_variant_new ends the hints
  // builder, and -1 asks for the server's default expiry.
  return g_variant_new("(susssasa{sv}i)", app.c_str(), replaces_id, icon.c_str(), summary.c_str(), body.c_str(),
                       nullptr, &hints, kServerDefaultExpiry);
}

}  // namespace

// CR LF pairs are folded into a single LF before validation and escaping. "Paper out\r\nLoad"
// becomes "Paper out\nLoad", while a lone '\r' or a final '\r' is kept.
std::string BodyForService(const std::string& body, bool service_reads_markup) {
  std::string lines;
  lines.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    // Skipping the '\r' of a pair keeps the '\n' that follows it, so each pair leaves exactly one
    // line break.
    if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
    lines += body[i];
  }
  lines = ValidText(lines);
  if (!service_reads_markup) return lines;
  // Escaping turns "Paper <A4> & envelopes" into "Paper &lt;A4&gt; &amp; envelopes", so the
  // service shows those characters instead of reading them as tags.
  OwnedText escaped(g_markup_escape_text(lines.data(), static_cast<gssize>(lines.size())));
  return escaped.get();
}

std::unique_ptr<NotificationConnection> NotificationConnection::Open(const std::string& bus_address,
                                                                     GCancellable* cancel) {
  // The connection authenticates as a client and registers with the bus, which is needed before it
  // can call a service by its well-known name.
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GError* error = nullptr;
  GDBusConnection* connection =
      g_dbus_connection_new_for_address_sync(bus_address.c_str(), flags, nullptr, cancel, &error);
  // Any failure, including cancellation through `cancel`, yields nullptr. The worker then tries
  // again with its next notice.
  if (!connection) {
    g_clear_error(&error);
    return nullptr;
  }
  std::unique_ptr<NotificationConnection> opened(new NotificationConnection(connection));
  // Capabilities are read once, before the connection is returned, so every Notify on it already
  // knows whether bodies are escaped.
  opened->ReadCapabilities(cancel);
  return opened;
}

NotificationConnection::~NotificationConnection() {
  // A private connection is closed explicitly; unreferencing alone may leave
  // it open in GDBus's worker until every pending reply is dropped.
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  // The reference is dropped only after the close, so the object stays alive while it closes.
  g_object_unref(connection_);
}

// Notifier's worker checks this so it can discard a connection the bus has closed and open a new
// one.
bool NotificationConnection::closed() const { return g_dbus_connection_is_closed(connection_) != FALSE; }

void NotificationConnection::ReadCapabilities(GCancellable* cancel) {
  // A service that cannot say what it shows is sent plain text.
  Variant reply(g_dbus_connection_call_sync(connection_, kServiceName, kServicePath, kServiceInterface,
                                            "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                                            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancel, nullptr));
  if (!reply) return;
  GVariantIter* capabilities = nullptr;
  g_variant_get(reply.get(), "(as)", &capabilities);
  const char* capability = nullptr;
  // "&s" borrows each string from the reply, which stays valid while `reply` is alive; the first
  // exact match of "body-markup" turns escaping on.
  while (g_variant_iter_next(capabilities, "&s", &capability))
    if (std::string_view(capability) == "body-markup") body_markup_ = true;
  // The iterator from "(as)" is a separate allocation and is freed on its own.
  g_variant_iter_free(capabilities);
}

uint32_t NotificationConnection::Notify(const std::string& app_name, uint32_t replaces_id, const Notice& notice,
                                        GCancellable* cancel) {
  Variant reply(g_dbus_connection_call_sync(connection_, kServiceName, kServicePath, kServiceInterface, "Notify",
                                            NotifyArguments(app_name, replaces_id, notice, body_markup_),
                                            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                            cancel, nullptr));
  // Zero doubles as failure: an error reply, a timeout or a cancellation returns 0, and the worker
  // then drops the connection.
  if (!reply) return 0;
  guint32 id = 0;
  // For example, a first call with replaces_id 0 may be answered with 1. Passing 1 on the next
  // call asks the service to replace that notification in place.
  g_variant_get(reply.get(), "(u)", &id);
  return id;
}

}  // namespace trsm::platform::desktop
