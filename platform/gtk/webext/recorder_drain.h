#pragma once
// A recording that keeps its ending. The engine's recorder (WebKitGTK 2.50 and 2.52) stops its
// GStreamer pipeline by flushing it, sending end-of-stream, and waiting for the end to reach its
// sink; but the flag it waits on starts uninitialized (it often holds the previous recorder's
// "ended"), so the wait is skipped, the data is fetched at once, and whatever the encoder and
// muxer still held (all of a short recording, the last fragment of a long one) is lost; and the
// flush itself throws away what is in flight. So when the page stops a recorder, the pipeline is
// first drained: its sources end, and the stop waits until that end has reached the sink (whose
// data the engine then fetches whole); the flush that follows has nothing left to discard and is
// not passed on.

#include <webkit2/webkit-web-extension.h>

namespace quovan::gtk::webext {

// In the page's world of `frame`, before any of the page's scripts runs: MediaRecorder's stop()
// makes sure the pipeline's stop drains first (the hook goes in once GStreamer has the recorder's
// pipeline element loaded, which a recorder that can stop always has).
void drainRecordersAtStop(WebKitScriptWorld* world, WebKitFrame* frame);

}  // namespace quovan::gtk::webext
