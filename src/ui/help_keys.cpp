/*
 * Holds the key help of the screens as compile-time tables and hands it out by screen. A table per
 * screen is paired with its title in kAll, and the small functions at the end pick entries from
 * there by position. The tables only describe keys and bind none, so a key changed in a screen's
 * handler has to be changed here as well.
 */
#include "ui/help_keys.hpp"

#include <array>

namespace vesk::ui {
namespace {

// For the list alone, where App::HelpKey accepts "?" as well; the other tables use kF1, because
// "?" does not open the help there.
constexpr HelpKey kHelp = {"?  F1", "按键说明(任意键关闭)"};
constexpr HelpKey kF1 = {"F1", "按键说明(任意键关闭)"};
// What every text input does with the keys the screen leaves to it.
constexpr HelpKey kCursor = {"←/→  Home/End", "移动光标(Ctrl+B/F、Ctrl+A/E 同)"};
constexpr HelpKey kErase = {"Ctrl+W  Ctrl+U/K", "删除前一个词 / 删到行首 / 删到行尾"};

// The array's length is deduced from its entries, here and in the tables below, so adding a row
// needs no count to be updated.
constexpr std::array kList = {
    HelpKey{"Enter  双击", "连接(分组行上折叠/展开)"},
    HelpKey{"↑/k  ↓/j", "上一行 / 下一行"},
    HelpKey{"PgUp  PgDn", "上一页 / 下一页"},
    HelpKey{"Home  End", "第一行 / 最后一行"},
    HelpKey{"滚轮", "上下移动三行"},
    HelpKey{"单击", "选中一行(分组行上折叠/展开)"},
    HelpKey{"a", "新增连接"},
    HelpKey{"c", "快速连接"},
    HelpKey{"e", "编辑连接"},
    HelpKey{"d", "删除连接"},
    HelpKey{"/", "过滤"},
    HelpKey{"空格", "折叠/展开分组"},
    HelpKey{"r", "重连上一次的连接"},
    HelpKey{"i", "导入连接(~/.ssh/config、PuTTY)"},
    kHelp,
    HelpKey{"q  Ctrl+C", "退出"},
};
// kCursor and kErase are left out: by these rows, filter text is only added and removed at its
// end.
constexpr std::array kFilter = {
    HelpKey{"输入文字", "追加到过滤关键字"},
    HelpKey{"Backspace", "删除最后一个字"},
    HelpKey{"Enter", "确认过滤"},
    HelpKey{"Esc", "清除过滤"},
    kF1,
};
// Mirrors formModel::Update and AuthKey. Enter is listed with its exception, since on the note row
// it submits instead of moving on.
constexpr std::array kForm = {
    HelpKey{"Tab  ↓", "下一项"},
    HelpKey{"Shift+Tab  ↑", "上一项"},
    HelpKey{"Enter", "下一项(备注行上保存)"},
    HelpKey{"←/→  h/l  空格", "切换认证方式(认证方式行)"},
    HelpKey{"Ctrl+S", "保存"},
    HelpKey{"Ctrl+O", "高级设置(跳板机、转发)"},
    HelpKey{"Esc", "取消"},
    kCursor,
    kErase,
    kF1,
};
// Mirrors formModel::AdvancedKey and AdvancedPage::Key. Esc means "back" here, not "cancel" as in
// kForm. The arrows depend on the focused row: they step through jump hosts on the first one and
// set a switch on the last two.
constexpr std::array kAdvanced = {
    HelpKey{"Tab  ↓", "下一项"},
    HelpKey{"Shift+Tab  ↑", "上一项"},
    HelpKey{"←/→", "选择跳板机 / 切换开关"},
    HelpKey{"输入文字", "筛选跳板机(跳板机行)"},
    HelpKey{"空格", "切换开关"},
    HelpKey{"Ctrl+N", "添加一条转发"},
    HelpKey{"Ctrl+X", "删除这条转发"},
    HelpKey{"Ctrl+S", "保存"},
    HelpKey{"Ctrl+O  Esc", "返回基本设置"},
    kF1,
};
constexpr std::array kConfirm = {
    HelpKey{"y  Enter", "确认删除"},
    HelpKey{"n  Esc", "取消"},
    kF1,
};
constexpr std::array kQuick = {
    HelpKey{"Enter", "连接"},
    HelpKey{"Esc", "取消"},
    kCursor,
    kErase,
    kF1,
};
constexpr std::array kUnlock = {
    HelpKey{"Enter", "确认"},
    HelpKey{"Esc", "取消"},
    kCursor,
    kF1,
};
constexpr std::array kImport = {
    HelpKey{"↑/k  ↓/j", "上一行 / 下一行"},
    HelpKey{"PgUp  PgDn", "上一页 / 下一页"},
    HelpKey{"Home  End", "第一行 / 最后一行"},
    HelpKey{"滚轮", "上下移动三行"},
    HelpKey{"空格", "选中/取消这一行"},
    HelpKey{"a", "全选/全不选"},
    HelpKey{"Enter", "导入选中的连接"},
    HelpKey{"Esc", "取消"},
    kF1,
};

// The order is fixed by the functions below, which use plain indexes. An entry inserted in the
// middle would make the later ones return another screen's keys, so add at the end or renumber
// them.
constexpr std::array kAll = {
    ScreenKeys{"连接列表", kList},   ScreenKeys{"过滤", kFilter},
    ScreenKeys{"连接表单", kForm},   ScreenKeys{"高级设置", kAdvanced},
    ScreenKeys{"删除连接", kConfirm}, ScreenKeys{"快速连接", kQuick},
    ScreenKeys{"主密码", kUnlock},   ScreenKeys{"导入连接", kImport},
};

}  // namespace

ScreenKeys ListKeys() { return kAll[0]; }
ScreenKeys FilterKeys() { return kAll[1]; }
ScreenKeys FormKeys() { return kAll[2]; }
ScreenKeys AdvancedKeys() { return kAll[3]; }
ScreenKeys ConfirmKeys() { return kAll[4]; }
ScreenKeys QuickKeys() { return kAll[5]; }
ScreenKeys UnlockKeys() { return kAll[6]; }
ScreenKeys ImportKeys() { return kAll[7]; }
// The span refers to kAll itself, which lives as long as the program, so callers may keep it.
std::span<const ScreenKeys> AllScreenKeys() { return kAll; }

}  // namespace vesk::ui
