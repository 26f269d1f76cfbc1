/*
 * Keeps one screen's picture in a QImage of device pixels and shows it through Qt Quick. Setters,
 * window events and scene changes just ask the stage for a pass; that pass calls WantedExtent,
 * which makes or drops the memory for the current size and ratio, then Shown, then Draw, which
 * writes the state and marks the changed parts for repainting. paint only copies the image out.
 * target_ writes into image_'s memory, so the two are replaced or dropped together, and held_
 * counts only while known_ is set.
 */
#include "kde/spirals_item.h"

#include <QEvent>
#include <QPainter>
#include <QQuickWindow>
#include <QScreen>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>

#include "convert/picture_fit.h"
#include "convert/picture_scale.h"
#include "kde/spirals_stage.h"
#include "spiral/animation.h"

namespace {

// A screen's memory is at most this: an 8K screen takes an eighth of it. A larger one (or a
// hostile size) stays black instead of taking the greeter's memory.
const std::int64_t MAX_MEMORY_BYTES = std::int64_t(1) << 30;

// Runs `work` for a call from Qt; what it throws makes the item black instead of ending the
// greeter.
template <typename Work>
void Guarded(SpiralsItem* item, Work&& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        item->Fail(e.what());
    } catch (...) {
        item->Fail("an unknown error");
    }
}

int DevicePixels(qreal logical, qreal ratio)
{
    const qreal pixels = std::round(logical * ratio);
    // Also a NaN or a negative size: nothing to cover.
    if (!(pixels >= 1))
        return 0;
    // Casting a larger value, or infinity, to int would be undefined.
    return pixels > 1e9 ? 1000000000 : static_cast<int>(pixels);
}

}  // namespace

SpiralsItem::SpiralsItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
    setFillColor(Qt::black);
    setAntialiasing(false);
    setSmooth(false);
    setMipmap(false);
}

SpiralsItem::~SpiralsItem()
{
    // The stage holds plain pointers to its items, so this one leaves the list before it dies; one
    // that was never added is simply not found.
    SpiralsStage::Remove(this);
}

void SpiralsItem::setAreaWidth(qreal width)
{
    if (width == areaWidth_)
        return;
    areaWidth_ = width;
    emit areaChanged();
    Changed();
}

void SpiralsItem::setAreaHeight(qreal height)
{
    if (height == areaHeight_)
        return;
    areaHeight_ = height;
    emit areaChanged();
    Changed();
}

int SpiralsItem::steps() const
{
    return SpiralsStage::Steps();
}

bool SpiralsItem::holding() const
{
    return SpiralsStage::Holding();
}

QString SpiralsItem::Setting(int which) const
{
    switch (which) {
    case 0: return delay_;
    case 1: return seed_;
    case 2: return frames_;
    default: return pictureScale_;
    }
}

void SpiralsItem::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    Guarded(this, [this] {
        WatchWindow(window());
        SpiralsStage::Add(this);
    });
}

void SpiralsItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickPaintedItem::itemChange(change, value);
    Guarded(this, [&] {
        // The new window is null when the item leaves its scene, and that ends the watching.
        if (change == ItemSceneChange)
            WatchWindow(value.window);
        if (change == ItemSceneChange || change == ItemVisibleHasChanged)
            Changed();
    });
}

void SpiralsItem::WatchWindow(QQuickWindow* window)
{
    if (window == watched_)
        return;
    if (watched_ != nullptr) {
        watched_->removeEventFilter(this);
        // Also cuts the old window's destroyed signal, which would otherwise clear watched_ when
        // it already names the new window.
        disconnect(watched_, nullptr, this, nullptr);
    }
    watched_ = window;
    if (window == nullptr)
        return;
    // Exposure: a window that is not exposed (minimised, covered, a screen off) is not drawn.
    window->installEventFilter(this);
    connect(window, &QWindow::screenChanged, this, &SpiralsItem::Changed);
    connect(window, &QObject::destroyed, this, [this] { watched_ = nullptr; });
}

bool SpiralsItem::eventFilter(QObject* watched, QEvent* event)
{
    // The event comes for both gaining and losing exposure; the pass runs later from the event
    // loop and reads isExposed then.
    if (watched == watched_ && event->type() == QEvent::Expose)
        Changed();
    return QQuickPaintedItem::eventFilter(watched, event);
}

void SpiralsItem::Changed()
{
    SpiralsStage::Changed();
}

bool SpiralsItem::Shown() const
{
    return !failed_ && isVisible() && watched_ != nullptr && watched_->isExposed() &&
           !image_.isNull();
}

bool SpiralsItem::WantedExtent(int scaleSetting, int& pictureWidth, int& pictureHeight)
{
    if (failed_ || watched_ == nullptr)
        return false;
    const qreal ratio = watched_->effectiveDevicePixelRatio();
    const int scale = scaleSetting > 0 ? scaleSetting : PictureScaleForFactor(ratio);
    const int width = DevicePixels(areaWidth_, ratio), height = DevicePixels(areaHeight_, ratio);
    PictureFit fit;
    // Multiplied in 64 bits: a fit of 30000 by 30000 needs 3,600,000,000 bytes, more than an int
    // holds, and is turned down; 7680 by 4320 needs 132,710,400 and passes.
    const bool fits = width > 0 && height > 0 && FitPicture(width, height, scale, fit) &&
                      std::int64_t(fit.deviceWidth) * fit.deviceHeight * 4 <= MAX_MEMORY_BYTES;
    if (!fits) {
        if (!image_.isNull() || deviceWidth_ != 0) {
            image_ = QImage();
            target_.Unbind();
            deviceWidth_ = deviceHeight_ = scale_ = 0;
            known_ = false;
            setSize(QSizeF(0, 0));
            update();
        }
        return false;
    }
    if (fit.deviceWidth != deviceWidth_ || fit.deviceHeight != deviceHeight_ || scale != scale_ ||
        ratio != ratio_) {
        image_ = QImage();
        target_.Unbind();
        known_ = false;
        // Zero until the new memory exists, so that after a failed allocation the next pass finds
        // a mismatch and tries again.
        deviceWidth_ = deviceHeight_ = scale_ = 0;
        QImage image(fit.deviceWidth, fit.deviceHeight, QImage::Format_RGB32);
        if (image.isNull()) {
            setSize(QSizeF(0, 0));
            return false;
        }
        // drawImage divides by this ratio, so the image fills the item's logical size: 3840 pixels
        // at 1.5 cover 2560.
        image.setDevicePixelRatio(ratio);
        image_ = image;
        image = QImage();  // image_ alone holds the memory, so bits() does not copy it
        target_.Bind(image_.bits(), static_cast<int>(image_.bytesPerLine()), fit.deviceWidth,
                     fit.deviceHeight, 0, 0, scale);
        deviceWidth_ = fit.deviceWidth;
        deviceHeight_ = fit.deviceHeight;
        scale_ = scale;
        ratio_ = ratio;
        setSize(QSizeF(deviceWidth_ / ratio, deviceHeight_ / ratio));
    }
    pictureWidth = fit.pictureWidth;
    pictureHeight = fit.pictureHeight;
    return true;
}

void SpiralsItem::Draw()
{
    if (image_.isNull())
        return;
    const CBlockMask* held = known_ ? &held_ : nullptr;
    DrawStateInto(target_, held, drawn_);
    // Without a mask of what the memory showed (new memory, a new extent), the whole picture.
    static FrameDamage damage;  // large; one draw at a time
    DamageBetweenDraws(held, drawn_, damage);
    for (int i = 0; i < damage.count; ++i) {
        DamageRect r = ScaleRect(damage.rects[i], scale_);
        // The picture is as large as the largest screen needs, so on a smaller one a rectangle can
        // lie partly or wholly outside the memory.
        if (!ClipRect(r, deviceWidth_, deviceHeight_))
            continue;
        // Device pixels as the item's logical ones, rounded outwards.
        const int left = static_cast<int>(std::floor(r.left / ratio_));
        // At ratio 1.5, device rows 4 to 8 are logical 2.67 to 5.33 and become 2 to 6; rounding
        // inwards would leave old pixels at the edges.
        const int top = static_cast<int>(std::floor(r.top / ratio_));
        const int right = static_cast<int>(std::ceil(r.right / ratio_));
        const int bottom = static_cast<int>(std::ceil(r.bottom / ratio_));
        update(QRect(left, top, right - left, bottom - top));
    }
    // The mask just drawn becomes the one the next draw compares with, and the old one's storage
    // is reused for that draw's result.
    std::swap(held_, drawn_);
    known_ = true;
}

void SpiralsItem::paint(QPainter* painter)
{
    Guarded(this, [&] {
        if (!image_.isNull())
            painter->drawImage(QPointF(0, 0), image_);
    });
}

void SpiralsItem::Fail(const char* what)
{
    if (!failed_)
        std::fprintf(stderr, "tovan wallpaper: %s; the picture stays black\n", what);
    // From here on WantedExtent and Shown return false, so the stage neither makes memory for this
    // item nor draws it again.
    failed_ = true;
    image_ = QImage();
    target_.Unbind();
    known_ = false;
    update();
}
