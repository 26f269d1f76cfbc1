/*
 * Runs the one shared animation for all items and keeps its timer going only while there is
 * something to step. Items register through Add; the timer and the requests queued by Changed both
 * end in Pass, which sizes, starts, steps and draws, and only the timer's passes step. All state
 * sits in one Stage without a lock, so calls belong on the thread that runs the timer. Once its
 * failed flag is set, every later pass returns at once.
 */
#include "kde/spirals_stage.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "kde/spirals_item.h"
#include "kde/spirals_settings.h"
#include "saver/fresh_seed.h"
#include "spiral/animation.h"
#include "spiral/spiral_step.h"

namespace {

struct Stage {
    std::vector<SpiralsItem*> items;
    CommonOptions options;
    QTimer* tick = nullptr;
    bool passQueued = false;
    bool started = false;
    bool failed = false;
    int steps = 0;
};

Stage& TheStage()
{
    static Stage stage;
    return stage;
}

bool HoldingNow(const Stage& stage)
{
    // A negative frame count means no end. With 0 the picture holds from the start: it is still
    // drawn by a queued pass but never stepped.
    return stage.options.frames >= 0 && stage.steps >= stage.options.frames;
}

void FailAll(Stage& stage, const char* what)
{
    stage.failed = true;
    if (stage.tick != nullptr)
        stage.tick->stop();
    for (SpiralsItem* item : stage.items)
        item->Fail(what);
}

// One pass: the picture's extent from the screens shown, a step where `step` and the tick runs,
// every shown screen drawn, and the tick started or stopped for what comes next.
void Pass(bool step)
{
    Stage& stage = TheStage();
    if (stage.failed)
        return;
    try {
        int width = 0, height = 0;
        for (SpiralsItem* item : stage.items) {
            int w = 0, h = 0;
            // WantedExtent comes first because it makes the memory without which Shown is false.
            // It runs for hidden items too, so their memory follows their size.
            if (item->WantedExtent(stage.options.scale, w, h) && item->Shown()) {
                // Width and height grow separately: extents of 960 by 540 and 540 by 960 make a
                // picture of 960 by 960.
                width = std::max(width, w);
                height = std::max(height, h);
            }
        }
        const bool anyShown = width > 0 && height > 0;
        if (anyShown && !stage.started) {
            StartAnimation(width, height, StartSeed(stage.options.haveSeed, stage.options.seed));
            stage.started = true;
        } else if (anyShown && (width != PictureWidth() || height != PictureHeight())) {
            ResizeAnimation(width, height);
        }
        const bool stepped = step && anyShown && !HoldingNow(stage);
        if (stepped) {
            StepSpiral();
            ++stage.steps;
        }
        if (anyShown)
            for (SpiralsItem* item : stage.items)
                if (item->Shown())
                    item->Draw();
        if (stepped)
            for (SpiralsItem* item : stage.items)
                item->EmitStepped();
        const bool run = anyShown && !HoldingNow(stage);
        // A running timer is left alone, since starting it again at each queued pass would push
        // the next tick back.
        if (run && !stage.tick->isActive()) {
            // Whole milliseconds, at least one, so that the event loop always turns between ticks.
            const long ms = (stage.options.delayUsecs + 500) / 1000;
            // A delay of 16667 microseconds gives 17 ms; one of 400 gives 0, raised to 1.
            stage.tick->start(static_cast<int>(std::max(1L, ms)));
        } else if (!run) {
            stage.tick->stop();
        }
    } catch (const std::exception& e) {
        FailAll(stage, e.what());
    } catch (...) {
        FailAll(stage, "an unknown error");
    }
}

}  // namespace

namespace SpiralsStage {

void Add(SpiralsItem* item)
{
    Stage& stage = TheStage();
    if (stage.tick == nullptr) {
        stage.tick = new QTimer();
        stage.tick->setTimerType(Qt::PreciseTimer);
        QObject::connect(stage.tick, &QTimer::timeout, [] { Pass(true); });
    }
    // If every item leaves before the animation has started, the next one's settings are read
    // afresh; after the start they stay as they are.
    if (stage.items.empty() && !stage.started) {
        // The first screen's settings are every screen's: they come from the one configuration.
        SpiralsSettingValues values;
        values.delay = item->Setting(0).toStdString();
        values.seed = item->Setting(1).toStdString();
        values.frames = item->Setting(2).toStdString();
        values.scale = item->Setting(3).toStdString();
        std::vector<std::string> problems;
        stage.options = ReadSpiralsSettings(values, problems);
        for (const std::string& problem : problems)
            std::fprintf(stderr, "tovan wallpaper: %s; the default is used\n", problem.c_str());
    }
    stage.items.push_back(item);
    if (stage.failed)
        item->Fail("an earlier failure");
    Changed();
}

void Remove(SpiralsItem* item)
{
    Stage& stage = TheStage();
    stage.items.erase(std::remove(stage.items.begin(), stage.items.end(), item), stage.items.end());
    if (stage.items.empty() && stage.tick != nullptr)
        stage.tick->stop();
}

void Changed()
{
    Stage& stage = TheStage();
    if (stage.passQueued || stage.tick == nullptr)
        return;
    stage.passQueued = true;
    QTimer::singleShot(0, stage.tick, [] {
        // Cleared before the pass, so that a change reported while it runs queues another instead
        // of being lost.
        TheStage().passQueued = false;
        Pass(false);
    });
}

int Steps()
{
    return TheStage().steps;
}

bool Holding()
{
    return HoldingNow(TheStage());
}

}  // namespace SpiralsStage
