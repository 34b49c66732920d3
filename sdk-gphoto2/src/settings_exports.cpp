// The QXSDK setting functions of the libgphoto2 camera library: image format, shooting mode,
// shutter speed and free shots, read and set through the camera's configuration.
#include "library_state.h"
#include "setting_map.h"

#include "qxsdk/qxsdk_vocabulary.h"

#include <gphoto2/gphoto2-port-result.h>

using qxgp::Library;
using qxgp::onSource;
using qxgp::Source;

namespace {

// Reads the first of `names` that the camera supports, in one job on the camera. The names are
// alternatives in order of preference, so only "not supported" moves on to the next; any other
// error ends the search and is reported.
QXStatus readSetting(Library& library, const std::shared_ptr<Source>& source,
                     std::initializer_list<const char*> names, qxgp::Setting& out) {
    // The job holds its own share of the result and its own copy of the name list, so it does not
    // depend on this function's stack frame.
    auto shared = std::make_shared<qxgp::Setting>();
    const QXStatus status = library.onCamera(
        source,
        [names = std::vector<const char*>(names), shared](qxgp::GpCamera& camera,
                                                          qxgp::ProgressSink&) {
            // Stays the result when the list is empty or no name is supported.
            int result = GP_ERROR_NOT_SUPPORTED;
            for (const char* name : names) {
                result = camera.readSetting({name}, *shared);
                if (result != GP_ERROR_NOT_SUPPORTED) {
                    break;
                }
            }
            return result;
        },
        library.config.callLimit);
    // Copied whatever the status, so callers must check the status before they use `out`.
    out = *shared;
    return status;
}

// Sets one setting to one of the camera's own choice texts. Callers pass the name from the Setting
// they have just read, so with alternative names the write follows the read. Name and value are
// copied into the job.
QXStatus writeSetting(Library& library, const std::shared_ptr<Source>& source,
                      const std::string& name, const std::string& value) {
    return library.onCamera(
        source,
        [name, value](qxgp::GpCamera& camera, qxgp::ProgressSink&) {
            return camera.writeSetting(name, value);
        },
        library.config.callLimit);
}

// The position of the current value in the choice list, found by exact text; none when the camera
// reports a value it does not list. Callers need the position because readFormatChoices returns
// its codes in the order of the choices.
std::optional<size_t> currentIndex(const qxgp::Setting& setting) {
    for (size_t i = 0; i < setting.choices.size(); ++i) {
        if (setting.choices[i] == setting.current) {
            return i;
        }
    }
    return std::nullopt;
}

// Each list names alternatives for the same setting, tried from left to right by readSetting.
const std::initializer_list<const char*> kCombinedFormat = {"imageformat"};
const std::initializer_list<const char*> kQuality = {"imagequality", "compression"};
const std::initializer_list<const char*> kSize = {"imagesize"};
const std::initializer_list<const char*> kProgram = {"expprogram", "autoexposuremode",
                                                     "exposuremode", "shootingmode"};
const std::initializer_list<const char*> kShutter = {"shutterspeed", "shutterspeed2"};

// Reads the image format: one combined setting where the camera has it (handed to `combined`),
// else its quality and size settings (handed to `separate`).
template <typename Combined, typename Separate>
QXStatus withFormatSettings(Library& library, const std::shared_ptr<Source>& source,
                            Combined combined, Separate separate) {
    qxgp::Setting format;
    QXStatus status = readSetting(library, source, kCombinedFormat, format);
    if (status == QX_OK) {
        // The callback's answer is final: if it returns "not supported", the separate settings are
        // not tried.
        return combined(format);
    }
    // Only a missing combined setting leads to the separate ones; a failed read must not be
    // mistaken for a camera without it.
    if (status != QX_ERR_NOT_SUPPORTED) {
        return status;
    }
    qxgp::Setting compression;
    qxgp::Setting dimensions;
    status = readSetting(library, source, kQuality, compression);
    // Both settings are required, so the size is not read once the quality has failed.
    if (status == QX_OK) {
        status = readSetting(library, source, kSize, dimensions);
    }
    if (status != QX_OK) {
        return status;
    }
    return separate(compression, dimensions);
}

// Leaves `mode` untouched on failure. A program text without a known word is no failure; it gives
// QX_MODE_AUTO.
QXStatus shootingMode(Library& library, const std::shared_ptr<Source>& source, uint32_t& mode) {
    qxgp::Setting program;
    const QXStatus status = readSetting(library, source, kProgram, program);
    if (status == QX_OK) {
        mode = qxgp::shootingModeFor(program.current);
    }
    return status;
}

}  // namespace

extern "C" {

QXSDK_API QXStatus QXGetImageFormatAttribute(QXHandle handle, uint32_t* quality, uint32_t* size) {
    return onSource(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        if (quality == nullptr || size == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        return withFormatSettings(
            library, source,
            [&](const qxgp::Setting& combined) {
                const auto index = currentIndex(combined);
                const auto choices = qxgp::readFormatChoices(combined.choices);
                // The quality must be known, but a choice without a size word counts as size 0: a
                // plain "RAW" is reported as quality 4, size 0.
                if (!index || !choices[*index].quality) {
                    return QX_ERR_NOT_SUPPORTED;
                }
                *quality = *choices[*index].quality;
                *size = choices[*index].size.value_or(0);
                return QX_OK;
            },
            [&](const qxgp::Setting& compression, const qxgp::Setting& dimensions) {
                const auto qualityIndex = currentIndex(compression);
                const auto sizeIndex = currentIndex(dimensions);
                const auto qualities = qxgp::readFormatChoices(compression.choices);
                const auto sizes = qxgp::readFormatChoices(dimensions.choices);
                // With separate settings both codes must be known, and neither output is written
                // unless they are.
                if (!qualityIndex || !qualities[*qualityIndex].quality || !sizeIndex ||
                    !sizes[*sizeIndex].size) {
                    return QX_ERR_NOT_SUPPORTED;
                }
                *quality = *qualities[*qualityIndex].quality;
                *size = *sizes[*sizeIndex].size;
                return QX_OK;
            });
    });
}

QXSDK_API QXStatus QXSetImageFormatAttribute(QXHandle handle, uint32_t quality, uint32_t size) {
    // The accepted range is narrower than what QXGetImageFormatAttribute can report: qualities
    // below normal or above RAW can be read but not set. The sizes start at 0 and are unsigned, so
    // they need only an upper bound.
    if (quality < QX_QUALITY_NORMAL || quality > QX_QUALITY_RAW || size > QX_SIZE_SMALL) {
        return QX_ERR_INVALID_PARAMETER;
    }
    // Gives the camera's own text for the first choice whose codes match, since that text, not the
    // code, is what gets written. Where several choices match, the order of the camera's list
    // decides.
    const auto find = [](const qxgp::Setting& setting, auto matches) -> std::optional<std::string> {
        const auto choices = qxgp::readFormatChoices(setting.choices);
        for (size_t i = 0; i < choices.size(); ++i) {
            if (matches(choices[i])) {
                return setting.choices[i];
            }
        }
        return std::nullopt;
    };
    return onSource(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        return withFormatSettings(
            library, source,
            [&](const qxgp::Setting& combined) {
                // For RAW the requested size is ignored. Otherwise a missing size counts as 0, as
                // it does when reading: quality 3, size 1 finds "Medium Fine JPEG", and quality 3,
                // size 0 also accepts a plain "Fine".
                const auto choice = find(combined, [&](const qxgp::FormatChoice& c) {
                    return c.quality == quality &&
                           (quality == QX_QUALITY_RAW || c.size.value_or(0) == size);
                });
                return choice ? writeSetting(library, source, combined.name, *choice)
                              : QX_ERR_NOT_SUPPORTED;
            },
            [&](const qxgp::Setting& compression, const qxgp::Setting& dimensions) {
                const auto qualityChoice = find(
                    compression, [&](const qxgp::FormatChoice& c) { return c.quality == quality; });
                const auto sizeChoice =
                    find(dimensions, [&](const qxgp::FormatChoice& c) { return c.size == size; });
                // Both choices are looked up before anything is written, so a size the camera
                // lacks does not leave it with a changed quality. Here the size must match for RAW
                // too.
                if (!qualityChoice || !sizeChoice) {
                    return QX_ERR_NOT_SUPPORTED;
                }
                // The quality goes first and the size follows only if that succeeded; the status
                // returned is that of the last write tried.
                QXStatus status = writeSetting(library, source, compression.name, *qualityChoice);
                if (status == QX_OK) {
                    status = writeSetting(library, source, dimensions.name, *sizeChoice);
                }
                return status;
            });
    });
}

QXSDK_API QXStatus QXGetShootingMode(QXHandle handle, uint32_t* mode) {
    return onSource(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        if (mode == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        return shootingMode(library, source, *mode);
    });
}

QXSDK_API QXStatus QXGetTvValue(QXHandle handle, uint32_t* code) {
    return onSource(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        if (code == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        qxgp::Setting shutter;
        const QXStatus status = readSetting(library, source, kShutter, shutter);
        if (status != QX_OK) {
            return status;
        }
        // Goes by way of seconds because cameras write the same time differently: "1/250" and
        // "0.0040s" both become 0.004 and so give the same code.
        const std::optional<double> seconds = qxgp::parseSeconds(shutter.current);
        if (!seconds) {
            return QX_ERR_NOT_SUPPORTED;  // bulb, or a time the camera chooses itself
        }
        *code = qxgp::nearestShutterCode(*seconds);
        return QX_OK;
    });
}

// Writes the camera's choice nearest to the code's time. The mode is checked before the code, so
// outside manual mode even an unknown code is answered with QX_ERR_WRONG_MODE.
QXSDK_API QXStatus QXSetTvValue(QXHandle handle, uint32_t code) {
    return onSource(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        uint32_t mode = 0;
        QXStatus status = shootingMode(library, source, mode);
        // A camera with no exposure program setting cannot tell its mode; it is let through and
        // the mode test below is skipped.
        if (status != QX_OK && status != QX_ERR_NOT_SUPPORTED) {
            return status;
        }
        // Only a camera in manual exposure takes a shutter speed from the host.
        if (status == QX_OK && !qxIsManualMode(mode)) {
            return QX_ERR_WRONG_MODE;
        }
        // A negative index marks a code outside the SDK's shutter table. It must be refused here,
        // before nearestShutterChoice asks for the code's time.
        if (qxShutterIndex(code) < 0) {
            return QX_ERR_INVALID_PARAMETER;
        }
        qxgp::Setting shutter;
        status = readSetting(library, source, kShutter, shutter);
        if (status != QX_OK) {
            return status;
        }
        // The nearest choice may differ from the time asked for: 1/250 on a camera that offers
        // only 1/200 and 1/320 sets 1/200. None is found only when no choice is a time.
        const std::optional<size_t> choice = qxgp::nearestShutterChoice(shutter.choices, code);
        if (!choice) {
            return QX_ERR_NOT_SUPPORTED;
        }
        return writeSetting(library, source, shutter.name, shutter.choices[*choice]);
    });
}

QXSDK_API QXStatus QXGetNumAvailableShot(QXHandle handle, uint32_t* count) {
    return onSource(handle, [&](Library& library, const std::shared_ptr<Source>& source) {
        if (count == nullptr) {
            return QX_ERR_INVALID_PARAMETER;
        }
        std::vector<qxgp::CardInfo> cards;
        // Any nonzero status is a failure and returns before `*count` is touched.
        if (const QXStatus status = qxgp::readCards(library, source, cards)) {
            return status;
        }
        *count = 0;
        // Adds up the free images of all cards, so 120 and 30 give 150, and an empty list gives 0.
        for (const qxgp::CardInfo& card : cards) {
            *count += card.freeImages;
        }
        return QX_OK;
    });
}

}  // extern "C"
