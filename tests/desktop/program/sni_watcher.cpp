// A stand-in tray host for the desktop tests: owns the StatusNotifierWatcher
// name on the session bus, so that an AppIndicator item registers, and prints
// one line "registered <bus name> <object path>" per item. Runs until killed.

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// main registers interfaces[0] of this XML, so this interface must stay first in the node. The
// signals are declared here but never emitted by this program.
constexpr char kIntrospection[] = R"(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// Only RegisterStatusNotifierItem prints anything; every other method just gets an empty reply.
void onCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer) {
  if (std::string(method) == "RegisterStatusNotifierItem") {
    const gchar* item = nullptr;
    // "(&s)" borrows the string from parameters rather than copying it, so item is valid only
    // while this call runs.
    g_variant_get(parameters, "(&s)", &item);
    // An item names itself by object path (ayatana) or by bus name.
    const bool isPath = item && item[0] == '/';
    // A path argument is paired with the caller's unique bus name. A bus name argument is paired
    // with the default path. For example, sender ":1.42" registering "/a/b" prints "registered
    // :1.42 /a/b".
    std::printf("registered %s %s\n", isPath ? sender : item, isPath ? item : "/StatusNotifierItem");
    // The flush is needed because stdout to a pipe is block-buffered, and the reader needs each
    // line as soon as it is printed.
    std::fflush(stdout);
  }
  // Every call is answered, so callers do not block until their D-Bus timeout.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// No items are recorded, so any other property, which per the XML means
// RegisteredStatusNotifierItems, reports an empty list. The host is always reported as registered.
GVariant* onProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**, gpointer) {
  const std::string property = name;
  if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (property == "ProtocolVersion") return g_variant_new_int32(0);
  return g_variant_new_strv(nullptr, 0);
}

}  // namespace

int main() {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // The vtable must be static because register_object keeps the pointer. It also lets the
  // non-capturing lambda refer to it.
  static const GDBusInterfaceVTable vtable = {onCall, onProperty, nullptr, {}};
  g_bus_own_name(
      G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection* bus, const gchar*, gpointer data) {
        auto* info = static_cast<GDBusNodeInfo*>(data);
        // The object is registered as soon as the bus connection exists, before the name is
        // acquired, so it is present once clients see the name.
        g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable, nullptr, nullptr,
                                          nullptr);
      },
      [](GDBusConnection*, const gchar*, gpointer) {
        // "watching" is printed once the name is owned, which tells a reader on stdout that the
        // watcher is ready.
        std::printf("watching\n");
        std::fflush(stdout);
      },
      [](GDBusConnection*, const gchar*, gpointer) {
        std::fprintf(stderr, "sni_watcher: cannot own org.kde.StatusNotifierWatcher\n");
        // If the name cannot be owned, or is lost later, items would register elsewhere, so the
        // process exits with status 1.
        std::exit(1);
      },
      node, nullptr);
  // The loop dispatches the bus callbacks and is never quit.
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
