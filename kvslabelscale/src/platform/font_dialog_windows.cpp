// The system's font dialog (comdlg32, on every Windows). It runs its own modal loop on the calling
// thread, owned by that thread's active window so that it stays above the host's window and
// disables it while it is open; a thread without one gets an unowned dialog.
#include <windows.h>
#include <commdlg.h>

#include <algorithm>

#include "platform/font_dialog.h"
#include "platform/wide_text_windows.h"

namespace kvs::platform {

std::optional<uint8_t> ChooseFontCharset(const std::string& face, uint8_t charset) {
  LOGFONTW font{};
  // A face name longer than a LOGFONT holds is cut, as the dialog would cut it.
  const std::wstring name = WideFrom(face);
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), LF_FACESIZE - 1), font.lfFaceName);
  font.lfCharSet = charset;
  font.lfWeight = FW_NORMAL;

  CHOOSEFONTW choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = GetActiveWindow();
  choose.lpLogFont = &font;
  choose.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
  // False for a cancel and for a dialog that could not be shown alike.
  if (!ChooseFontW(&choose)) return std::nullopt;
  return font.lfCharSet;
}

}  // namespace kvs::platform
