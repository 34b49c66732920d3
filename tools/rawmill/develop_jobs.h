#pragma once

#include <string>

#include "develop_options.h"
#include "picture_output.h"

namespace rawmill_tool {

// The format and the output path of `input` under `request`.
PictureFormat outputFormatFor(const DevelopRequest& request);
std::string outputPathFor(const DevelopRequest& request, const std::string& input);

// Develops one input into its output; the exit status of this file.
int developOne(const DevelopRequest& request, const std::string& input, bool showProgress);

// One worker process per input, at most request.jobs at a time; the exit status of the batch.
int developBatch(const DevelopRequest& request);

}  // namespace rawmill_tool
