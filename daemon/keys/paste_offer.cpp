/*
 * Turns a rich payload into an ordered list of pasteboard representations and hands it on with the
 * delay before the clipboard is restored. rich_paste ties the steps together: it takes the parked
 * snapshot, builds the offer, derives the delay from it and passes all three to paste_offer.
 */
#include "daemon/keys/paste_offer.h"

#include "daemon/mac/pasteboard.h"
#include "daemon/mac/selection.h"

namespace keys {

std::vector<TypedBytes> build_offer(const output::RichPayload& p, AppClass app_class, bool excalidraw_window,
                                    const PngRenderer& render) {
  std::vector<TypedBytes> offer;
  if (p.excalidraw && excalidraw_window) {
    offer.emplace_back(TYPE_PLAIN, *p.excalidraw);
    return offer;
  }
  if (app_class != AppClass::Terminal) {
    if (p.png) {
      offer.emplace_back(TYPE_PNG, *p.png);
    } else if (p.svg && render) {
      if (auto png = render(*p.svg)) offer.emplace_back(TYPE_PNG, std::move(*png));
    }
    if (p.svg) offer.emplace_back(TYPE_SVG, *p.svg);
    if (p.tsv) offer.emplace_back(TYPE_TSV, *p.tsv);
    if (p.html) offer.emplace_back(TYPE_HTML, *p.html);
    if (p.rtf) offer.emplace_back(TYPE_RTF, *p.rtf);
  }
  // A payload with TSV and no plain text offers it twice outside terminals, as a table and here as
  // text; a lone picture leaves a terminal's offer empty.
  if (p.plain) offer.emplace_back(TYPE_PLAIN, *p.plain);
  else if (p.tsv) offer.emplace_back(TYPE_PLAIN, *p.tsv);
  return offer;
}

int restore_delay_ms(const std::vector<TypedBytes>& offer) {
  for (const auto& [type, bytes] : offer)
    if (type == TYPE_PNG || type == TYPE_SVG) return 1000;
  return 200;
}

}  // namespace keys

namespace mac::worker {

qm::Result<void> rich_paste(const output::RichPayload& payload, keys::AppClass app_class) {
  // The parked snapshot is used up by every rich paste.
  auto parked = take_parked_snapshot();
  // The window is asked about only when the payload has drawing data.
  bool excalidraw = payload.excalidraw && excalidraw_in_front();
  auto offer = keys::build_offer(payload, app_class, excalidraw, cached_png);
  if (offer.empty()) return qm::fail(keys::NOTHING_TO_PASTE);
  // Read before the offer is moved away below.
  int delay = keys::restore_delay_ms(offer);
  return paste_offer(std::move(offer), delay, std::move(parked));
}

}  // namespace mac::worker
