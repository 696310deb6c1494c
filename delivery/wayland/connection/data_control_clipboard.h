#pragma once

#include <memory>
#include <string>

#include "text_clipboard.h"
#include "wayland_connection.h"

namespace cardwedge {

// The clipboard through the compositor's data control, which lets a client that has no window in
// front own the selection: ext_data_control_v1, or zwlr_data_control_v1 where only that is
// offered (sway, Hyprland, river, KDE Plasma). The receivers' requests are answered on the
// connection's dispatch thread while the caller waits.
class DataControlClipboard final : public TextClipboard {
 public:
  // Raises DesktopError, naming what is missing, when the compositor offers no data control or
  // refuses it.
  explicit DataControlClipboard(std::shared_ptr<WaylandConnection> connection);
  ~DataControlClipboard() override;
  DataControlClipboard(const DataControlClipboard&) = delete;
  DataControlClipboard& operator=(const DataControlClipboard&) = delete;

  // Offers the text until someone else takes the clipboard; raises DesktopError when the
  // compositor did not take the selection.
  void Offer(const std::string& utf8Text) override;
  bool WaitForTextServedAfter(int served, std::chrono::milliseconds bound) const override;
  // Each fetcher named from the pipe it gave (FetchingPrograms).
  std::vector<Fetcher> FetchersAfter(int& served) const override;
  bool Owning() const override;

  // One protocol family's objects (ext or wlr); the families differ in names only.
  class Family;

 private:
  std::shared_ptr<WaylandConnection> connection_;
  std::unique_ptr<Family> family_;
};

}  // namespace cardwedge
