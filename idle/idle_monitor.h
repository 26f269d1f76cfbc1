#pragma once
// mutter's idle monitor (org.gnome.Mutter.IdleMonitor on the session bus, through GDBus): an idle
// watch of the given interval on the core monitor, added each time mutter comes on the bus, and
// `fired` called each time the session has been idle that long (mutter arms the watch again once
// there is input).
#include <gio/gio.h>

#include <functional>

class IdleMonitorWatch {
public:
    IdleMonitorWatch(GDBusConnection* bus, unsigned intervalMs, std::function<void()> fired);
    ~IdleMonitorWatch();
    IdleMonitorWatch(const IdleMonitorWatch&) = delete;
    IdleMonitorWatch& operator=(const IdleMonitorWatch&) = delete;

    // True while mutter has the watch.
    bool Watching() const { return watchId_ != 0; }

private:
    static void OnAppeared(GDBusConnection* bus, const gchar* name, const gchar* owner,
                           gpointer self);
    static void OnVanished(GDBusConnection* bus, const gchar* name, gpointer self);
    static void OnWatchAdded(GObject* bus, GAsyncResult* result, gpointer self);
    static void OnSignal(GDBusConnection* bus, const gchar* sender, const gchar* path,
                         const gchar* interface, const gchar* signal, GVariant* parameters,
                         gpointer self);
    void Forget();

    GDBusConnection* bus_;
    unsigned intervalMs_;
    std::function<void()> fired_;
    guint nameWatch_ = 0;
    guint subscription_ = 0;
    guint32 watchId_ = 0;
    GCancellable* adding_ = nullptr;  // the AddIdleWatch in flight
};
