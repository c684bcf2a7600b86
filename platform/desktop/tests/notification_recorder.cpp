// The recording notification service: its own main context on its own
// thread, so that it answers while the test's thread waits.
#include <desktop_testing/notification_recorder.h>

namespace trsm::testing {
namespace {

// Serve registers the single interface here through node->interfaces[0]. GDBus compares incoming
// calls with these signatures, which lets RecordNotify unpack Notify's arguments without checking
// their types.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/>
      <arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

constexpr guint32 kNameOwnerReply = 1;        // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
constexpr guint32 kDoNotQueue = 4;            // DBUS_NAME_FLAG_DO_NOT_QUEUE
constexpr guint32 kClosedByCall = 3;          // NotificationClosed reason: CloseNotification

}  // namespace

// The constructor blocks until Serve has tried to connect and take the name. When it returns,
// serving() is settled, whether or not that worked.
NotificationRecorder::NotificationRecorder(const std::string& bus_address, bool body_markup)
    : body_markup_(body_markup) {
  context_ = g_main_context_new();
  // bus_address is captured by value, so the thread does not depend on the caller's string staying
  // alive.
  thread_ = std::thread([this, bus_address] { Serve(bus_address); });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return ready_; });
}

NotificationRecorder::~NotificationRecorder() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Setting the flag alone would not end a blocking g_main_context_iteration. The wakeup makes
  // that call return so the loop can see stopping_.
  g_main_context_wakeup(context_);
  thread_.join();
  g_main_context_unref(context_);
}

void NotificationRecorder::Serve(std::string bus_address) {
  // The context becomes the thread default before the connection is made, so the connection's and
  // the object's callbacks are dispatched on this thread rather than on the test's.
  g_main_context_push_thread_default(context_);
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  // No cancellable is passed and the error is dropped: a connection that fails simply leaves
  // serving_ false.
  connection_ = g_dbus_connection_new_for_address_sync(bus_address.c_str(), flags, nullptr, nullptr, nullptr);
  guint registration = 0;
  bool owned = false;
  if (connection_) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{&NotificationRecorder::OnMethodCall, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so any Notify sent to the name
    // already finds the path answering.
    registration = g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                                     node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // RequestName uses do-not-queue. If another connection already owns the name, the answer is
    // not the primary-owner reply and nothing is queued, so serving() becomes false instead of
    // waiting.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) {
      guint32 answer = 0;
      g_variant_get(reply, "(u)", &answer);
      owned = registration != 0 && answer == kNameOwnerReply;
      g_variant_unref(reply);
    }
  }
  {
    std::lock_guard lock(mutex_);
    serving_ = owned;
    // ready_ is set on every path, including a failed connection, so the constructor's wait always
    // ends.
    ready_ = true;
  }
  changed_.notify_all();
  // Each pass checks the flag under the lock, then blocks dispatching calls until one arrives or
  // the destructor wakes the context.
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
    }
    g_main_context_iteration(context_, TRUE);
  }
  if (connection_) {
    // The object is unregistered and the connection closed on this thread, while context_ is still
    // the thread default.
    if (registration) g_dbus_connection_unregister_object(connection_, registration);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  // Let what the connection left queued run before the context goes.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_pop_thread_default(context_);
}

void NotificationRecorder::OnMethodCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  // `self` is the recorder passed as user data when the object was registered.
  static_cast<NotificationRecorder*>(self)->Answer(method, parameters, invocation);
}

void NotificationRecorder::Answer(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  const std::string name = method;
  if (name == "Notify") {
    // RecordNotify returns a new "(u)" value, which this call takes as the reply.
    g_dbus_method_invocation_return_value(invocation, RecordNotify(parameters));
  } else if (name == "GetCapabilities") {
    GVariantBuilder capabilities;
    g_variant_builder_init(&capabilities, G_VARIANT_TYPE("as"));
    // "body" is always listed; "body-markup" is added only on request. That choice decides whether
    // NotificationConnection escapes the bodies it sends.
    g_variant_builder_add(&capabilities, "s", "body");
    if (body_markup_) g_variant_builder_add(&capabilities, "s", "body-markup");
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &capabilities));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "notification-recorder", "trsm tests", "1", "1.2"));
  } else if (name == "CloseNotification") {
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    // A null destination broadcasts NotificationClosed with reason 3 before the empty reply is
    // returned.
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "NotificationClosed",
                                  g_variant_new("(uu)", id, kClosedByCall), nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    // Any other method name is answered with the standard UnknownMethod error.
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

GVariant* NotificationRecorder::RecordNotify(GVariant* parameters) {
  RecordedNotice notice;
  const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
  GVariantIter* actions = nullptr;
  GVariant* hints = nullptr;
  // The "&s" strings borrow from `parameters` and are copied into std::string below. "@a{sv}"
  // takes a new reference to the hints, which is released at the end.
  g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &notice.replaces_id, &icon, &summary, &body, &actions,
                &hints, &notice.expire_timeout);
  notice.app_name = app;
  notice.icon = icon;
  notice.summary = summary;
  notice.body = body;
  g_variant_iter_free(actions);
  // Only a byte-typed "urgency" hint is recorded. A hint of any other type leaves urgency empty,
  // so a test can tell the two apart.
  GVariant* urgency = g_variant_lookup_value(hints, "urgency", G_VARIANT_TYPE_BYTE);
  if (urgency) {
    notice.urgency = g_variant_get_byte(urgency);
    g_variant_unref(urgency);
  }
  GVariant* category = g_variant_lookup_value(hints, "category", G_VARIANT_TYPE_STRING);
  if (category) {
    notice.category = g_variant_get_string(category, nullptr);
    g_variant_unref(category);
  }
  g_variant_unref(hints);
  {
    std::lock_guard lock(mutex_);
    // A known id is replaced in place; anything else gets a new one.
    const bool known = notice.replaces_id != 0 && notice.replaces_id < next_id_;
    notice.answered_id = known ? notice.replaces_id : next_id_++;
    notices_.push_back(notice);
  }
  // The notification runs after the lock is released and wakes WaitForNotices.
  changed_.notify_all();
  return g_variant_new("(u)", notice.answered_id);
}

std::vector<RecordedNotice> NotificationRecorder::notices() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can read it while the service keeps recording.
  return notices_;
}

std::vector<RecordedNotice> NotificationRecorder::WaitForNotices(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // On timeout, the notices received so far are returned anyway. The caller compares the size, as
  // a test does to show that no further notice arrived.
  changed_.wait_for(lock, limit, [&] { return notices_.size() >= count; });
  return notices_;
}

}  // namespace trsm::testing
