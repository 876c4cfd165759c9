// The calendar page of the information server: a table of every public
// entry of the plan's calendar, one row per entry with its month, its time
// span and its text, whatever its date.
#pragma once

#include "publishing/VELHtmlExport.h"
#include "publishing/VELHtmlListenformate.h"

namespace velora {

class THtmlKalenderExport : public THtmlExport {
public:
  using THtmlExport::THtmlExport;

  // The format as the calendar format it is; nil for none or a format of
  // any other class.
  const TVELHtmlKalenderExportformat* HTMLFormat() const noexcept {
    return HTMLFormatAs<TVELHtmlKalenderExportformat>();
  }

  // The calendar page; nothing without a format, the not-found line without
  // its template.
  void CreateHTTPList(UStringView AHttpPath);

  // The font placeholders of the header, default and remark fonts are
  // removed from CSSText.
  void ReplaceCSSPlaceholders() override;
  bool ExportToFiles(TVELPlan& APlan) override;

protected:
  // The table of the public entries (or the no-entries box), the footer row
  // and the notes; then the page, with the navigation hidden.
  void BuildCalendarBody();
};

} // namespace velora
