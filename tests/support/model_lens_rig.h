#pragma once

// A focus rig over the simulated camera's lens model, for the focusing algorithms' tests and
// benchmarks: figures that follow the lens's blur with measuring noise, and a clock of the camera
// time a run used.

#include "focus/focus_figures.h"
#include "focus/focus_rig.h"
#include "lens/lens_model.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>

namespace sharpline::testing {

struct ModelLens {
    qxlens::LensSettings lens;  // the simulated camera's lens: motor, travel, backlash, blur
    double starRadius = 1.6;    // half-flux radius of a star in focus
    double starsVanishAt = 14;  // blur beyond which no star stands clear of the sky
    double contrastPeak = 900;
    double contrastBlur = 1.2;  // blur at which the contrast has fallen by a factor sqrt 2
    double noise = 0.02;        // relative scatter of one frame's figure
    double frameSeconds = 1.0 / 30;
    double secondsPerStep = 0.0005;
    double secondsPerMove = 0.02;
};

class ModelLensRig : public FocusRig {
  public:
    ModelLensRig(ModelLens model, FigureKind kind, uint32_t seed)
        : model_(model), lens_(model.lens), kind_(kind), random_(seed) {}

    DriveOutcome drive(int32_t steps) override {
        ++moves;
        if (failDrives) {
            return {DriveEnd::Failed, 0, "Camera is no longer available."};
        }
        const qxlens::DriveResult result = lens_.drive(steps);
        seconds += model_.secondsPerMove + std::abs(result.moved) * model_.secondsPerStep;
        switch (result.outcome) {
            case qxlens::DriveOutcome::Moved:
                return {DriveEnd::Moved, result.moved, {}};
            case qxlens::DriveOutcome::AtLimit:
                return {DriveEnd::EndOfTravel, result.moved, {}};
            case qxlens::DriveOutcome::TooSmall:
                return {DriveEnd::StepTooSmall, 0, {}};
            case qxlens::DriveOutcome::TooLarge:
                break;
        }
        return {DriveEnd::Failed, 0, "The lens cannot make a move that large."};
    }

    std::optional<FocusReading> measure(int frames, std::chrono::milliseconds settle,
                                        std::string* error) override {
        ++measurements;
        if (onMeasure) {
            onMeasure(measurements);
        }
        if (failMeasures) {
            *error = "Camera is no longer available.";
            return std::nullopt;
        }
        seconds += double(settle.count()) / 1000 + frames * model_.frameSeconds;
        const double blur = blurNow();
        if (kind_ == FigureKind::StarHfr && blur > model_.starsVanishAt) {
            return FocusReading{std::nullopt, 0, frames};
        }
        const double truth = kind_ == FigureKind::StarHfr
                                 ? std::hypot(model_.starRadius, blur)
                                 : model_.contrastPeak / (1 + (blur / model_.contrastBlur) *
                                                                  (blur / model_.contrastBlur));
        std::normal_distribution<double> grain(0.0, model_.noise);
        double sum = 0;
        double squares = 0;
        for (int i = 0; i < frames; ++i) {
            const double v = truth * (1 + grain(random_));
            sum += v;
            squares += v * v;
        }
        const double mean = sum / frames;
        const double variance = frames > 1 ? std::max(0.0, squares / frames - mean * mean) : 0;
        return FocusReading{mean, std::sqrt(variance / frames), frames};
    }

    // A small picture whose bars lose their contrast with the blur, as JPEG.
    std::optional<std::vector<unsigned char>> shoot(std::string* error) override {
        ++shots;
        if (onShoot) {
            onShoot(shots);
        }
        if (failShots) {
            *error = "Camera is no longer available.";
            return std::nullopt;
        }
        seconds += 1.0;
        QImage picture(96, 64, QImage::Format_Grayscale8);
        const int swing = int(100 / (1 + blurNow()));
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                picture.scanLine(y)[x] = uchar(128 + ((x / 8) % 2 ? swing : -swing));
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG", 90);
        return std::vector<unsigned char>(bytes.begin(), bytes.end());
    }

    double blurNow() const { return lens_.blurRadius(); }
    const qxlens::LensModel& lens() const { return lens_; }

    double seconds = 0;
    int moves = 0;
    int measurements = 0;
    bool failDrives = false;
    bool failMeasures = false;
    bool failShots = false;
    int shots = 0;
    std::function<void(int)> onMeasure;
    std::function<void(int)> onShoot;

  private:
    ModelLens model_;
    qxlens::LensModel lens_;
    FigureKind kind_;
    std::mt19937 random_;
};

}  // namespace sharpline::testing
