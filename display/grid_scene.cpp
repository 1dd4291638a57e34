/*
 * Fills a GridScene from the channel state for one paint and runs that paint's judgement on the
 * state. Each head's record is copied and its excess marks set in one update. The Pearson
 * coefficient is then written back when enabled. With showVerdict, the verdicts and failHeadCount
 * follow. Marks are cleared when due, and the PASS overlay is decided last from failHeadCount.
 */
#include "display/grid_scene.h"

namespace veltra {

void CaptureGridScene(ChannelState& state, bool showVerdict, int width, int height,
                      GridScene& scene) {
    scene.width = width;
    scene.height = height;
    scene.rows = state.rows();
    scene.cols = state.cols();
    scene.showVerdict = showVerdict;
    scene.overd = state.GUIOVERD.load() != 0;
    scene.heads.resize(static_cast<std::size_t>(scene.rows * scene.cols));

    // The records as judged: marks of this paint included.
    BoardRecord judged[kMaxHeadRows * kMaxHeadCols];
    for (int r = 0; r < scene.rows; ++r) {
        for (int c = 0; c < scene.cols; ++c) {
            const std::size_t k = static_cast<std::size_t>(r * scene.cols + c);
            HeadScene& head = scene.heads[k];
            head.version = state.version(r, c);
            // One lock hold for the copy and the marking, so that the marks
            // belong to the values drawn and judged.
            state.updateIf(r, c, [&](BoardRecord& record) {
                // The drawn copy is taken before MarkExcess, so it shows the marks of earlier
                // paints only.
                head.record = record;
                const bool marked = MarkExcess(record);
                judged[k] = record;
                return marked;
            });
            // The coefficient is computed from the marked record and stored in the state, the
            // judged copy and the drawn copy alike.
            if (judged[k].PEARSONEN != 0) {
                const double coefficient = PearsonCoefficient(judged[k]);
                state.setPearsonR(r, c, coefficient);
                judged[k].pearsonR = coefficient;
                head.record.pearsonR = coefficient;
            }
        }
    }

    if (showVerdict) {
        int failed = 0;
        for (std::size_t k = 0; k < scene.heads.size(); ++k) {
            scene.heads[k].verdict = JudgeHead(judged[k]);
            if (CountsAsFailing(scene.heads[k].verdict)) ++failed;
        }
        state.failHeadCount.store(failed);
    } else {
        // failHeadCount is left as last stored, and the overlay below is decided from that value.
        for (HeadScene& head : scene.heads) head.verdict = HeadVerdict::Pass;
    }

    ClearExcessMarksIfDue(state);
    // The overlay needs no failing head and at least two columns.
    scene.passOverlay = state.failHeadCount.load() == 0 && scene.cols >= 2 && scene.rows >= 1;
}

}  // namespace veltra
