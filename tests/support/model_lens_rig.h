#pragma once

// A focus rig over a model lens, for the focusing algorithms' tests and benchmarks: a motor with
// travel ends and backlash, optics whose blur grows with the distance from a hidden best
// position, figures with measuring noise, and a clock of the camera time the run used.

#include "focus/focus_figures.h"
#include "focus/focus_rig.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>

namespace sharpline::testing {

struct ModelLens {
    int32_t motor = 500;  // where the motor is, 0..travel
    int32_t best = 400;   // optics position of best focus
    int32_t travel = 1000;
    int32_t backlash = 0;       // steps a change of direction takes before the optics move
    double blurPerStep = 0.05;  // blur in pixels of the large picture per step of defocus
    double starRadius = 1.6;    // half-flux radius of a star in focus
    double starsVanishAt = 14;  // blur beyond which no star stands clear of the sky
    double contrastPeak = 900;
    double contrastBlur = 1.2;  // blur at which the contrast has fallen by a factor sqrt 2
    double noise = 0.02;        // relative scatter of one frame's figure
    int32_t smallestStep = 1;
    double frameSeconds = 1.0 / 30;
    double secondsPerStep = 0.0005;
    double secondsPerMove = 0.02;

    // The optics lag the motor by up to `backlash` steps, on the side it last came from.
    double optics = 500;
};

class ModelLensRig : public FocusRig {
  public:
    ModelLensRig(ModelLens lens, FigureKind kind, uint32_t seed)
        : lens_(lens), kind_(kind), random_(seed) {
        lens_.optics = lens_.motor;
    }

    DriveOutcome drive(int32_t steps) override {
        ++moves;
        if (failDrives) {
            return {DriveEnd::Failed, 0, "Camera is no longer available."};
        }
        if (steps != 0 && std::abs(steps) < lens_.smallestStep) {
            return {DriveEnd::StepTooSmall, 0, {}};
        }
        const int32_t target = std::clamp(lens_.motor + steps, 0, lens_.travel);
        const int32_t moved = target - lens_.motor;
        lens_.motor = target;
        if (moved > 0) {
            lens_.optics = std::max(lens_.optics, double(lens_.motor - lens_.backlash));
        } else if (moved < 0) {
            lens_.optics = std::min(lens_.optics, double(lens_.motor));
        }
        seconds += lens_.secondsPerMove + std::abs(moved) * lens_.secondsPerStep;
        const bool stopped = moved != steps;
        return {stopped ? DriveEnd::EndOfTravel : DriveEnd::Moved, moved, {}};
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
        seconds += double(settle.count()) / 1000 + frames * lens_.frameSeconds;
        const double blur = blurNow();
        if (kind_ == FigureKind::StarHfr && blur > lens_.starsVanishAt) {
            return FocusReading{std::nullopt, 0, frames};
        }
        const double truth =
            kind_ == FigureKind::StarHfr
                ? std::hypot(lens_.starRadius, blur)
                : lens_.contrastPeak /
                      std::sqrt(1 + (blur / lens_.contrastBlur) * (blur / lens_.contrastBlur));
        std::normal_distribution<double> grain(0.0, lens_.noise);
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

    double blurNow() const { return lens_.blurPerStep * std::fabs(lens_.optics - lens_.best); }
    const ModelLens& lens() const { return lens_; }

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
    ModelLens lens_;
    FigureKind kind_;
    std::mt19937 random_;
};

}  // namespace sharpline::testing
