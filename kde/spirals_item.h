#pragma once
// Spirals: the QML type that shows the animation on one screen. It holds the screen's memory, a
// QImage of device pixels that the row renderer writes (CXrgb8888Target: QImage::Format_RGB32 is
// XRGB8888 in memory), with the mask of its last draw, and asks Qt Quick to repaint just the
// rectangles that changed. Every entry from Qt catches what the drawing throws: the item is the
// lock screen's picture, and nothing it meets may end the greeter; a failure leaves it black.
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

#include "convert/xrgb_target.h"
#include "image/block_mask.h"

class SpiralsItem : public QQuickPaintedItem {
    Q_OBJECT
    // The size it may cover (its parent's, in logical pixels); it sizes itself to the part of
    // that the picture covers, from the top-left corner.
    Q_PROPERTY(qreal areaWidth READ areaWidth WRITE setAreaWidth NOTIFY areaChanged)
    Q_PROPERTY(qreal areaHeight READ areaHeight WRITE setAreaHeight NOTIFY areaChanged)
    // The settings as text (spirals_settings.h), read when the animation starts.
    Q_PROPERTY(QString delay MEMBER delay_)
    Q_PROPERTY(QString seed MEMBER seed_)
    Q_PROPERTY(QString frames MEMBER frames_)
    Q_PROPERTY(QString pictureScale MEMBER pictureScale_)
    // The ticks stepped since the start, and whether the picture holds (a frame count reached):
    // for the tests, which wait for them.
    Q_PROPERTY(int steps READ steps NOTIFY stepped)
    Q_PROPERTY(bool holding READ holding NOTIFY stepped)

public:
    explicit SpiralsItem(QQuickItem* parent = nullptr);
    ~SpiralsItem() override;

    qreal areaWidth() const { return areaWidth_; }
    qreal areaHeight() const { return areaHeight_; }
    void setAreaWidth(qreal width);
    void setAreaHeight(qreal height);
    int steps() const;
    bool holding() const;

    void paint(QPainter* painter) override;

    // For the stage (spirals_stage.h).
    bool Shown() const;
    // The picture extent the screen needs at the scale setting (0: its own), its memory made anew
    // where its fit changed; false when it needs none (no size, no window, or a screen whose
    // memory is past the bound).
    bool WantedExtent(int scaleSetting, int& pictureWidth, int& pictureHeight);
    // The state drawn into the memory (made anew where the fit changed), the changed rectangles
    // handed to Qt Quick.
    void Draw();
    // Black from now on, the memory released.
    void Fail(const char* what);
    void EmitStepped() { emit stepped(); }
    QString Setting(int which) const;

signals:
    void areaChanged();
    void stepped();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WatchWindow(QQuickWindow* window);
    void Changed();

    qreal areaWidth_ = 0, areaHeight_ = 0;
    QString delay_, seed_, frames_, pictureScale_;
    QQuickWindow* watched_ = nullptr;
    bool failed_ = false;

    // The fit the memory was made for.
    int deviceWidth_ = 0, deviceHeight_ = 0, scale_ = 0;
    qreal ratio_ = 1;
    QImage image_;
    CXrgb8888Target target_;
    CBlockMask held_, drawn_;
    bool known_ = false;  // held_ is what the memory shows
};
