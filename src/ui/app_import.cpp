/*
 * Collects hosts from the user's SSH config and PuTTY's registry sessions, then merges the chosen
 * ones into the stored configuration. Both halves run as commands on their own copy of the
 * configuration and answer with a message, so neither touches the screen's state from inside the
 * command. The source strings join the halves: the loader writes them into the rows and the save
 * step groups the rows by them.
 */
#include "importer/import_merge.hpp"
#include "importer/putty_sessions.hpp"
#include "importer/ssh_config_disk.hpp"
#include "ui/app.hpp"

namespace vesk::ui {
namespace {

// A host starts checked only if its address is not saved yet and it carries no error; the others
// are still listed, unchecked.
void AddRow(ImportLoadedMsg& out, importer::ImportedHost host, const std::string& source,
            const importer::SavedAddresses& saved) {
  importer::CheckImported(host);
  ImportRow row{std::move(host), source, false, false};
  // host has been moved from by now, so the lookup has to use row.host.
  row.saved = saved.Has(row.host);
  row.checked = !row.saved && row.host.error.empty();
  out.rows.push_back(std::move(row));
}

ImportSource ReadSshConfigRows(ImportLoadedMsg& out, const importer::SavedAddresses& saved) {
  ImportSource source{"ssh_config", "~/.ssh/config", "", {}};
  const auto user = importer::CurrentUserSshConfig();
  if (!user) {
    source.error = user.error().Text();
    return source;
  }
  source.where = user->path;
  const auto read = importer::ReadSshConfig(user->path, user->source);
  if (!read) {
    source.error = read.error().Text();
  } else if (!read->found) {
    // An absent file becomes a note, so it is not reported as a read error.
    source.notes.push_back("没有这个文件");
  } else {
    source.notes = read->notes;
    for (const auto& entry : read->entries) AddRow(out, entry.host, source.source, saved);
  }
  return source;
}

// Reads what the screen offers; runs off the message loop.
ImportLoadedMsg LoadImportable(const store::Config& cfg) {
  ImportLoadedMsg out;
  const importer::SavedAddresses saved(cfg);
  out.sources.push_back(ReadSshConfigRows(out, saved));
  const auto sessions = importer::ReadPuttyRegistry();
  if (!sessions) {
    // PuTTY gets a source entry only for an error or at least one session, whereas ssh_config gets
    // one in every case.
    out.sources.push_back({"PuTTY", importer::kPuttySessionsKey, sessions.error().Text(), {}});
  } else if (!sessions->empty()) {
    out.sources.push_back({"PuTTY", importer::kPuttySessionsKey, "", {}});
    for (auto& putty : importer::PuttyHosts(*sessions)) AddRow(out, putty.host, "PuTTY", saved);
  }
  return out;
}

std::string ImportedStatus(const importer::MergeOutcome& outcome) {
  std::string status = "已导入 " + std::to_string(outcome.added) + " 个连接";
  if (outcome.hops > 0) status += ",另存 " + std::to_string(outcome.hops) + " 个跳板机";
  if (outcome.skipped > 0) status += "," + std::to_string(outcome.skipped) + " 个已存在,未导入";
  return status;
}

}  // namespace

tui::Cmd App::OpenImport() {
  // Set before the load runs, so the import screen is up while its rows are still being read.
  import_.emplace();
  return tui::Cmd::Of([cfg = *cfg_] { return tui::MakeMsg(LoadImportable(cfg)); });
}

tui::Cmd App::SaveImported(const ImportChosenMsg& chosen) {
  busy_ = true;
  status_ = "正在导入 ...";
  return tui::Cmd::Of([settings = store_, cfg = *cfg_, rows = chosen.rows]() mutable {
    importer::MergeOutcome total;
    // On the file as it is now, so that another manager's edits since stay.
    const auto saved = settings->Update(cfg, [&](store::Config& latest) {
      // Counts start over on entry, so a repeated run of this callback would not add to the
      // earlier totals.
      total = {};
      // Must match the names LoadImportable gives its rows: a row with another source would be
      // left out without an error.
      for (const char* source : {"ssh_config", "PuTTY"}) {
        std::vector<importer::ImportedHost> hosts;
        for (const ImportRow& row : rows) {
          if (row.source == source) hosts.push_back(row.host);
        }
        const auto outcome = importer::MergeImported(latest, hosts, source);
        total.added += outcome.added;
        total.hops += outcome.hops;
        total.skipped += outcome.skipped;
      }
    });
    return tui::MakeMsg(StoreDoneMsg{
        saved ? ImportedStatus(total) : "保存失败: " + saved.error().Text(),
        std::make_shared<const store::Config>(std::move(cfg))});
  });
}

}  // namespace vesk::ui
