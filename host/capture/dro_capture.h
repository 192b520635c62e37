// --dro: the OPL register writes as a DOSBox Raw OPL v2.0 capture
// (dro/dro_sink.h), of the hardware type the context names. A recording
// begun mid-run starts from the chip's registers as they stand, the key-on
// registers last, so it plays from its first moment as the card sounded.
#pragma once

#include <memory>

#include "host/capture/capture.h"

namespace host {

[[nodiscard]] std::string MakeDroCapture(std::FILE* file, const CaptureContext& context,
                                         std::unique_ptr<Capture>& capture);

}  // namespace host
