// The QML module org.tovan.spirals: the one type Spirals.
#include <QQmlExtensionPlugin>
#include <qqml.h>

#include "kde/spirals_item.h"

class SpiralsPlugin : public QQmlExtensionPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)

public:
    void registerTypes(const char* uri) override
    {
        qmlRegisterType<SpiralsItem>(uri, 1, 0, "Spirals");
    }
};

#include "spirals_plugin.moc"
