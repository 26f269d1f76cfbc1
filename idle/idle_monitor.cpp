/*
 * Keeps an idle watch registered with whichever process currently owns the mutter name, driven by
 * GDBus callbacks. A new owner leads to a signal subscription and an asynchronous AddIdleWatch
 * call; its reply supplies the id that later WatchFired signals are matched against. Forget
 * returns the object to its unregistered state between owners and at destruction. The callbacks
 * carry a raw pointer to the object, so teardown has to detach them.
 */
#include "idle/idle_monitor.h"

#include "common/shown_value.h"

#include <cstdio>

namespace {

const char kName[] = "org.gnome.Mutter.IdleMonitor";
const char kPath[] = "/org/gnome/Mutter/IdleMonitor/Core";
const char kInterface[] = "org.gnome.Mutter.IdleMonitor";

}  // namespace

IdleMonitorWatch::IdleMonitorWatch(GDBusConnection* bus, unsigned intervalMs,
                                   std::function<void()> fired)
    : bus_(bus), intervalMs_(intervalMs), fired_(std::move(fired))
{
    // mutter may come later than this program, or again after a restart: the watch is added
    // whenever the name has an owner.
    nameWatch_ = g_bus_watch_name_on_connection(bus_, kName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                OnAppeared, OnVanished, this, nullptr);
}

IdleMonitorWatch::~IdleMonitorWatch()
{
    // First, so that no owner change can start a new registration during teardown.
    g_bus_unwatch_name(nameWatch_);
    if (watchId_ != 0)
        g_dbus_connection_call(bus_, kName, kPath, kInterface, "RemoveWatch",
                               g_variant_new("(u)", watchId_), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                               nullptr, nullptr, nullptr);
    // Must follow RemoveWatch, which needs the id that this zeroes.
    Forget();
    // The RemoveWatch call is only queued until now; flushing blocks until it is written out, even
    // if the program exits next.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

// Drops local state only and sends mutter nothing. Safe to repeat, since each handle is tested and
// then cleared.
void IdleMonitorWatch::Forget()
{
    if (adding_ != nullptr) {
        g_cancellable_cancel(adding_);
        g_object_unref(adding_);
        adding_ = nullptr;
    }
    if (subscription_ != 0)
        g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    subscription_ = 0;
    watchId_ = 0;
}

void IdleMonitorWatch::OnAppeared(GDBusConnection* bus, const gchar*, const gchar* owner,
                                  gpointer data)
{
    IdleMonitorWatch& self = *static_cast<IdleMonitorWatch*>(data);
    self.Forget();
    // Subscribed before the watch is added, so that no firing can come unheard.
    self.subscription_ = g_dbus_connection_signal_subscribe(
        bus, owner, kInterface, "WatchFired", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnSignal,
        data, nullptr);
    self.adding_ = g_cancellable_new();
    // Addressed to the unique owner name, as the subscription is, so both concern the same mutter
    // process. The cast matters: "t" reads 64 bits from the variable arguments.
    g_dbus_connection_call(bus, owner, kPath, kInterface, "AddIdleWatch",
                           g_variant_new("(t)", static_cast<guint64>(self.intervalMs_)),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, self.adding_,
                           OnWatchAdded, data);
}

void IdleMonitorWatch::OnVanished(GDBusConnection*, const gchar*, gpointer data)
{
    // Gone (or not there yet): its watches went with it.
    static_cast<IdleMonitorWatch*>(data)->Forget();
}

void IdleMonitorWatch::OnWatchAdded(GObject* bus, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply == nullptr) {
        // A cancel means that self is being forgotten (or destroyed): touch nothing of it.
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            std::fprintf(stderr, "tovan-gnome-idle: mutter refused the idle watch: %s\n",
                         ShownValue(error->message).c_str());
        g_error_free(error);
        return;
    }
    // Only a successful reply gets here, so the object is still alive. After a refusal watchId_
    // stays 0, and nothing is tried again until an owner next appears.
    IdleMonitorWatch& self = *static_cast<IdleMonitorWatch*>(data);
    g_object_unref(self.adding_);
    self.adding_ = nullptr;
    g_variant_get(reply, "(u)", &self.watchId_);
    g_variant_unref(reply);
}

void IdleMonitorWatch::OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters, gpointer data)
{
    IdleMonitorWatch& self = *static_cast<IdleMonitorWatch*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)")))
        return;
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    // The id test drops firings of other watches; watchId_ is 0 until the reply arrives.
    if (id != 0 && id == self.watchId_)
        self.fired_();
}
