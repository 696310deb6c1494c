#pragma once

// The program's own texts, in UTF-8; each shell converts them for its toolkit.
namespace cardwedge::texts {

inline constexpr char kApplicationTitle[] = "Velmora科技刷卡系统V2.0";
inline constexpr char kMainWindowCaption[] = "Velmora刷卡控制系统(KVR)";
inline constexpr char kStartAutoSwipe[] = "启动自动刷卡";
inline constexpr char kStopAutoSwipe[] = "停止自动刷卡";
inline constexpr char kAutoSwipeStarted[] = "自动刷卡已启动";
inline constexpr char kAutoSwipeNotStarted[] = "自动刷卡未启动";
inline constexpr char kDetectPort[] = "检测刷卡器端口";
inline constexpr char kSetPort[] = "设置端口";
inline constexpr char kHelp[] = "帮助";
inline constexpr char kHide[] = "隐藏";
inline constexpr char kHideHint[] = "隐藏系统";
inline constexpr char kExit[] = "退出";
inline constexpr char kExitHint[] = "退出系统";
inline constexpr char kDetectionSucceeded[] = "测试成功,卡端口号：com";  // the port number follows
inline constexpr char kDetectionFailed[] = "检测失败！";

}  // namespace cardwedge::texts
