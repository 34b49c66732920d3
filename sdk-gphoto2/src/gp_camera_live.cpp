// The live-view and focus-drive calls of one camera.
#include "gp_camera.h"

#include <gphoto2/gphoto2.h>

namespace qxgp {
namespace {

constexpr const char* kFocusSetting = "manualfocusdrive";

// Runs `change` on a fresh copy of setting `name` and writes it back.
template <typename Change>
int changeSetting(Camera* camera, GPContext* context, const char* name, Change change) {
    CameraWidget* widget = nullptr;
    int result = gp_camera_get_single_config(camera, name, &widget, context);
    if (result != GP_OK) {
        // libgphoto2 answers GP_ERROR_BAD_PARAMETERS for a setting name the camera does not have;
        // turned into GP_ERROR_NOT_SUPPORTED, it lets a caller tell a missing feature from a
        // failed call.
        return result == GP_ERROR_BAD_PARAMETERS ? GP_ERROR_NOT_SUPPORTED : result;
    }
    result = change(widget);
    // Only a change that succeeded reaches the camera: when `change` returns an error, nothing is
    // sent, and the widget is still freed below.
    if (result == GP_OK) {
        result = gp_camera_set_single_config(camera, name, widget, context);
    }
    gp_widget_free(widget);
    return result;
}

}  // namespace

int GpCamera::capturePreview(std::vector<uint8_t>& jpeg) {
    CameraFile* file = nullptr;
    int result = gp_file_new(&file);
    if (result != GP_OK) {
        return result;
    }
    result = gp_camera_capture_preview(camera_, file, context_);
    const char* data = nullptr;
    unsigned long size = 0;
    if (result == GP_OK) {
        result = gp_file_get_data_and_size(file, &data, &size);
    }
    if (result == GP_OK) {
        // The bytes still belong to `file`, so they are copied before the unref below releases
        // them. On a failure `jpeg` keeps what it held.
        jpeg.assign(reinterpret_cast<const uint8_t*>(data),
                    reinterpret_cast<const uint8_t*>(data) + size);
    }
    gp_file_unref(file);
    return result;
}

int GpCamera::endViewfinder() {
    return changeSetting(camera_, context_, "viewfinder", [](CameraWidget* widget) {
        // Starts as a type the test below refuses, so a failed type query ends in
        // GP_ERROR_NOT_SUPPORTED and writes nothing.
        CameraWidgetType type = GP_WIDGET_TEXT;
        gp_widget_get_type(widget, &type);
        if (type != GP_WIDGET_TOGGLE) {
            return GP_ERROR_NOT_SUPPORTED;
        }
        const int off = 0;
        return gp_widget_set_value(widget, &off);
    });
}

int GpCamera::readFocusWidget(FocusWidget& out) {
    CameraWidget* widget = nullptr;
    const int result = gp_camera_get_single_config(camera_, kFocusSetting, &widget, context_);
    if (result != GP_OK) {
        return result == GP_ERROR_BAD_PARAMETERS ? GP_ERROR_NOT_SUPPORTED : result;
    }
    CameraWidgetType type = GP_WIDGET_TEXT;
    gp_widget_get_type(widget, &type);
    // Clears what an earlier read left, so choices do not pile up when the caller reuses `out`.
    out = FocusWidget{};
    int status = GP_OK;
    if (type == GP_WIDGET_RANGE) {
        gp_widget_get_range(widget, &out.bottom, &out.top, &out.increment);
    } else if (type == GP_WIDGET_RADIO || type == GP_WIDGET_MENU) {
        out.radio = true;
        for (int i = 0; i < gp_widget_count_choices(widget); ++i) {
            const char* choice = nullptr;
            if (gp_widget_get_choice(widget, i, &choice) == GP_OK && choice != nullptr) {
                out.choices.emplace_back(choice);
            }
        }
    } else {
        status = GP_ERROR_NOT_SUPPORTED;
    }
    gp_widget_free(widget);
    return status;
}

int GpCamera::writeFocusMove(const FocusMove& move) {
    return changeSetting(camera_, context_, kFocusSetting, [&](CameraWidget* widget) {
        // gp_widget_set_value takes an untyped pointer and reads it by the widget's type: a float
        // for a range, text for a radio or menu. An empty `choice` selects the number, so the
        // caller must fill the field that fits the widget readFocusWidget found.
        if (move.choice.empty()) {
            return gp_widget_set_value(widget, &move.value);
        }
        return gp_widget_set_value(widget, move.choice.c_str());
    });
}

}  // namespace qxgp
