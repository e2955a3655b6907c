#include "desktop/WindowDefinition.h"

#include <algorithm>
#include <cassert>

#ifndef VORMELIN_VERSION
#error "VORMELIN_VERSION is set by the build"
#endif

namespace vormelin {

namespace {

using K = ControlKind;
using F = FontRole;

constexpr std::array kMainControls{
    ControlDefinition{K::ReportList, "超级列表框1", 7, 2, 480, 334, "", F::FixedSong14},
    ControlDefinition{K::PushButton, "按钮1", 13, 339, 50, 25, "采集", F::Song16},
    ControlDefinition{K::PushButton, "按钮2", 96, 339, 50, 25, "保存", F::Song16},
    ControlDefinition{K::PushButton, "按钮6", 179, 339, 50, 25, "打开", F::Song16},
    ControlDefinition{K::PushButton, "按钮5", 262, 339, 50, 25, "输出", F::Song16},
    ControlDefinition{K::PushButton, "按钮3", 345, 339, 50, 25, "退出", F::Song16},
    ControlDefinition{K::PushButton, "按钮4", 429, 339, 50, 25, "关于", F::Song16},
};

// The instruction names the terrain viewer the platform has: Vormelin Earth,
// and on Windows Google Earth beside it (asked when no Vormelin Earth runs),
// whose window the user sets to 4:3 (Vormelin Earth's view always is).
#ifdef _WIN32
constexpr const char kCollectionInstruction[] = "说明：\r\n1.启动Vormelin Earth或谷歌地球\r\n2.谷歌地球窗口设置为：4:3\r\n3.选择采集密度\r\n";
#else
constexpr const char kCollectionInstruction[] = "说明：\r\n1.启动Vormelin Earth\r\n2.在其中显示采集区域\r\n3.选择采集密度\r\n";
#endif

// The instruction box is made for four lines of a 12-px face in 51 px;
// the default faces of most systems have taller lines and would hide the
// last instruction, so the box takes the 12-px Song face.
constexpr std::array kCollectionControls{
    ControlDefinition{K::TextBox, "编辑框1", 3, 3, 200, 51,
                      kCollectionInstruction, F::Song12,
                      true, Rgb{0, 96, 192}},
    ControlDefinition{K::RadioButton, "单选框1", 5, 53, 83, 16, "21×16 点"},
    ControlDefinition{K::RadioButton, "单选框2", 106, 53, 83, 16, "41×31 点"},
    ControlDefinition{K::RadioButton, "单选框4", 5, 76, 83, 16, "61×46 点"},
    ControlDefinition{K::RadioButton, "单选框3", 106, 76, 83, 16, "81×61 点", F::Default, true, Rgb{255, 0, 0}},
    ControlDefinition{K::PushButton, "按钮1", 23, 94, 50, 25, "取消"},
    ControlDefinition{K::PushButton, "按钮2", 121, 94, 50, 25, "开始"},
    ControlDefinition{K::ProgressBar, "进度条1", 2, 118, 190, 5, ""},
};

constexpr std::array kConversionControls{
    ControlDefinition{K::ReportList, "超级列表框1", 7, 4, 360, 180, ""},
    ControlDefinition{K::PushButton, "按钮1", 7, 193, 70, 25, "转  换", F::Song12},
    ControlDefinition{K::PushButton, "按钮2", 100, 193, 70, 25, "CASS格式", F::Song12},
    ControlDefinition{K::PushButton, "按钮3", 193, 193, 70, 25, "MapGIS格式", F::Song12},
    ControlDefinition{K::PushButton, "按钮4", 288, 193, 70, 25, "取  消", F::Song12},
};

constexpr std::array kAboutControls{
    ControlDefinition{K::TransparentLabel, "透明标签1", 26, -6, 352, 40, "Vormelin " VORMELIN_VERSION, F::Default16},
    ControlDefinition{K::TransparentLabel, "透明标签2", 26, 15, 352, 40, "作者：Vormelin project", F::Default16},
    ControlDefinition{K::TransparentLabel, "透明标签3", 26, 36, 352, 40, "日期：2026 年 12 月", F::Default16},
    ControlDefinition{K::TransparentLabel, "透明标签4", 26, 55, 352, 40, "联系：项目问题跟踪页", F::Default16},
    ControlDefinition{K::PushButton, "按钮2", 97, 87, 50, 25, "关闭", F::Song16},
};

constexpr std::array kCollectionColumns{
    ColumnSpec{" 点号", 60, ColumnAlignment::Left},
    ColumnSpec{"纬度(度)", 140, ColumnAlignment::Right},
    ColumnSpec{"经度(度)", 140, ColumnAlignment::Right},
    ColumnSpec{"海拔(米)", 140, ColumnAlignment::Right},
};

constexpr std::array kPlaneColumns{
    ColumnSpec{"点号", 60, ColumnAlignment::Left},
    ColumnSpec{"纵坐标", 100, ColumnAlignment::Right},
    ColumnSpec{"横坐标", 100, ColumnAlignment::Right},
    ColumnSpec{"高程", 100, ColumnAlignment::Right},
};

}  // namespace

const WindowDefinition kMainWindowDefinition{"MainWindow", "Vormelin", 50, 50, 500, 400, kMainControls};
const WindowDefinition kCollectionWindowDefinition{"CollectionWindow", "参数设置：", 50, 50, 200, 150,
                                                   kCollectionControls};
const WindowDefinition kConversionWindowDefinition{"ConversionWindow", "将大地坐标转化为平面坐标：", 50, 50, 380,
                                                   250, kConversionControls};
const WindowDefinition kAboutWindowDefinition{"AboutWindow", "关于：", 50, 50, 250, 145, kAboutControls};

const MainWindowDefinition kMainWindow{
    kMainWindowDefinition,
    kMainControls[0],
    kMainControls[1],
    kMainControls[2],
    kMainControls[3],
    kMainControls[4],
    kMainControls[5],
    kMainControls[6],
    kCollectionColumns,
    {"通用对话框1", "采集文本1.TXT", "文本文档（*.TXT）|*.TXT"},
};

const CollectionWindowDefinition kCollectionWindow{
    kCollectionWindowDefinition,
    kCollectionControls[0],
    {&kCollectionControls[1], &kCollectionControls[2], &kCollectionControls[4], &kCollectionControls[3]},
    kCollectionControls[5],
    kCollectionControls[6],
    kCollectionControls[7],
};

const ConversionWindowDefinition kConversionWindow{
    kConversionWindowDefinition,
    kConversionControls[0],
    kConversionControls[1],
    kConversionControls[2],
    kConversionControls[3],
    kConversionControls[4],
    kPlaneColumns,
    {"通用对话框1", "采集数据(南方CASS)1.DAT", "文本文档（*.DAT）|*.DAT"},
    "采集数据(MapGIS)1.DAT",
};

const AboutWindowDefinition kAboutWindow{
    kAboutWindowDefinition,
    {&kAboutControls[0], &kAboutControls[1], &kAboutControls[2], &kAboutControls[3]},
    kAboutControls[4],
};

FontFace fontFace(FontRole role) noexcept
{
    switch (role) {
    case FontRole::Default:
        return {nullptr, 0, false};
    case FontRole::Default16:
        return {nullptr, 16, false};
    case FontRole::Song16:
        return {"宋体", 16, false};
    case FontRole::Song12:
        return {"宋体", 12, false};
    case FontRole::FixedSong14:
        return {"新宋体", 14, true};
    }
    return {nullptr, 0, false};
}

ClientSize clientSize(const WindowDefinition& definition) noexcept
{
    constexpr int margin = 2;
    int width = definition.outerWidth - 2 * kFrameBorder;
    int height = definition.outerHeight - kTitleBarHeight - 2 * kFrameBorder;
    for (const ControlDefinition& control : definition.controls) {
        if (control.kind == ControlKind::TransparentLabel)
            continue;
        width = std::max(width, control.left + control.width + margin);
        height = std::max(height, control.top + control.height + margin);
    }
    return {width, height};
}

std::size_t controlIndex(const WindowDefinition& definition, const ControlDefinition& control) noexcept
{
    const auto index = static_cast<std::size_t>(&control - definition.controls.data());
    assert(index < definition.controls.size());
    return index;
}

}  // namespace vormelin
