/*
 * Holds the shared service records, which pair the texts shown to the user with flags for what can
 * be browsed. Each is built on the first call and lives until the program ends, so callers may
 * keep the reference.
 */
#include "NativeModules/music/WorkspaceMusicProviding.hpp"

namespace tessory::app {

const WorkspaceMusicService& WorkspaceMusicService::appleMusic() {
    static const WorkspaceMusicService service{
        .name = "Apple Music",
        .notDetermined = "尚未完成 Apple Music 授权。",
        .denied = "Apple Music 访问未获允许，可在系统隐私设置中调整。",
        .restricted = "此设备限制了 Apple Music 访问。",
        .unknownStatus = "无法确认 Apple Music 授权状态。",
        .connectFirst = "请先连接 Apple Music。",
        .revoked = "Apple Music 访问已撤销，请重新连接并检查系统隐私设置。",
        .recommendationTimeout = "Apple Music 推荐暂时无法载入，请稍后重试。",
        .connectTitle = "连接 Apple Music",
        .prompt = "允许访问后，可浏览音乐资料库、搜索与播放 Apple Music。",
        .searchPlaceholder = "搜索 Apple Music",
        .library = true,
        .search = true,
        .recommendations = true,
    };
    return service;
}

// A player on the bus is never refused or restricted: those statuses do not
// occur, and share the one text that says the state is unknown.
const WorkspaceMusicService& WorkspaceMusicService::mediaPlayer() {
    // With library, search and recommendations all false, this record leaves only playback to
    // offer. The flags have to be written out, because their defaults are true.
    static const WorkspaceMusicService service{
        .name = "音乐播放器",
        .notDetermined = "没有找到正在运行的音乐播放器，请先打开一个支持 MPRIS 的播放器。",
        .denied = "无法确认音乐播放器的状态。",
        .restricted = "无法确认音乐播放器的状态。",
        .unknownStatus = "无法确认音乐播放器的状态。",
        .connectFirst = "请先连接音乐播放器。",
        .revoked = "音乐播放器已退出，请打开播放器后重新连接。",
        .recommendationTimeout = "音乐推荐暂时无法载入，请稍后重试。",
        .connectTitle = "连接音乐播放器",
        .prompt = "打开支持 MPRIS 的音乐播放器并连接后，可在这里查看与控制正在播放的音乐。",
        .searchPlaceholder = "搜索",
        .library = false,
        .search = false,
        .recommendations = false,
    };
    return service;
}

const WorkspaceMusicService& WorkspaceMusicService::mediaPlayerWithTrackList() {
    static const WorkspaceMusicService service = [] {
        // auto makes a copy here, so setting the flags leaves the mediaPlayer() record as it was.
        // The texts and the false recommendations flag carry over; the two records differ only in
        // library and search, which is enough for == to tell them apart.
        auto withList = mediaPlayer();
        withList.library = true;
        withList.search = true;
        return withList;
    }();
    return service;
}

} // namespace tessory::app
