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

// 坐标系统. In the order the forms create them: each group of radio buttons
// one after the other.
constexpr std::array kSystemControls{
    ControlDefinition{K::Label, "标签1", 10, 12, 80, 18, "基准："},
    ControlDefinition{K::ComboBox, "组合框1", 95, 9, 130, 22, "WGS 84|CGCS2000|西安80|北京54"},
    ControlDefinition{K::Label, "标签2", 250, 12, 50, 18, "带宽："},
    ControlDefinition{K::RadioButton, "单选框1", 300, 11, 55, 18, "3°带"},
    ControlDefinition{K::RadioButton, "单选框2", 360, 11, 55, 18, "6°带"},
    ControlDefinition{K::Label, "标签3", 10, 40, 80, 18, "投影带："},
    ControlDefinition{K::RadioButton, "单选框3", 95, 39, 110, 18, "各点所在带"},
    ControlDefinition{K::RadioButton, "单选框4", 210, 39, 80, 18, "固定带号"},
    ControlDefinition{K::RadioButton, "单选框5", 210, 65, 80, 18, "中央子午线"},
    ControlDefinition{K::LineEdit, "编辑框1", 295, 37, 60, 22, ""},
    ControlDefinition{K::LineEdit, "编辑框2", 295, 63, 90, 22, ""},
    ControlDefinition{K::Label, "标签4", 390, 66, 30, 18, "度"},
    ControlDefinition{K::CheckBox, "复选框1", 95, 92, 130, 18, "横坐标前加带号"},
    ControlDefinition{K::Label, "标签5", 10, 122, 80, 18, "投影面高程："},
    ControlDefinition{K::LineEdit, "编辑框3", 95, 119, 70, 22, ""},
    ControlDefinition{K::Label, "标签6", 170, 122, 70, 18, "米　纬度："},
    ControlDefinition{K::LineEdit, "编辑框4", 240, 119, 70, 22, ""},
    ControlDefinition{K::Label, "标签7", 315, 122, 120, 18, "度（空：点的平均）"},
    ControlDefinition{K::Label, "标签8", 10, 150, 80, 18, "四参数："},
    ControlDefinition{K::LineEdit, "编辑框5", 95, 147, 170, 22, ""},
    ControlDefinition{K::Label, "标签9", 270, 150, 170, 18, "dX,dY 米, 旋转″, 尺度 ppm"},
    ControlDefinition{K::Label, "标签10", 10, 178, 80, 18, "七参数："},
    ControlDefinition{K::LineEdit, "编辑框6", 95, 175, 240, 22, ""},
    ControlDefinition{K::ComboBox, "组合框2", 340, 175, 95, 22, "位置矢量|坐标框架"},
    ControlDefinition{K::Label, "标签11", 10, 206, 80, 18, "其他坐标系："},
    ControlDefinition{K::LineEdit, "编辑框7", 95, 203, 340, 22, ""},
    ControlDefinition{K::Label, "标签12", 10, 234, 80, 18, "高程改正："},
    ControlDefinition{K::LineEdit, "编辑框8", 95, 231, 70, 22, ""},
    ControlDefinition{K::Label, "标签13", 170, 234, 20, 18, "米"},
    ControlDefinition{K::CheckBox, "复选框2", 240, 233, 120, 18, "保留采集点号"},
    ControlDefinition{K::Label, "标签14", 10, 258, 425, 34, ""},
    ControlDefinition{K::PushButton, "按钮1", 10, 298, 110, 25, "从公共点求解…"},
    ControlDefinition{K::PushButton, "按钮2", 200, 298, 70, 25, "默认"},
    ControlDefinition{K::PushButton, "按钮3", 280, 298, 70, 25, "确定"},
    ControlDefinition{K::PushButton, "按钮4", 360, 298, 70, 25, "取消"},
};

constexpr std::array kFitControls{
    ControlDefinition{K::RadioButton, "单选框1", 10, 10, 70, 18, "四参数"},
    ControlDefinition{K::RadioButton, "单选框2", 85, 10, 70, 18, "七参数"},
    ControlDefinition{K::PushButton, "按钮1", 200, 6, 110, 25, "读取公共点…"},
    ControlDefinition{K::ResultText, "编辑框1", 10, 36, 520, 256, "", F::FixedSong14},
    ControlDefinition{K::PushButton, "按钮2", 380, 300, 70, 25, "采用"},
    ControlDefinition{K::PushButton, "按钮3", 460, 300, 70, 25, "取消"},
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
const WindowDefinition kSystemWindowDefinition{"SystemWindow", "坐标系统：", 60, 60, 452, 366, kSystemControls};
const WindowDefinition kFitWindowDefinition{"FitWindow", "公共点求解：", 70, 70, 548, 366, kFitControls};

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

const SystemWindowDefinition kSystemWindow{
    kSystemWindowDefinition,
    kSystemControls[1],
    {&kSystemControls[3], &kSystemControls[4]},
    {&kSystemControls[6], &kSystemControls[7], &kSystemControls[8]},
    kSystemControls[9],
    kSystemControls[10],
    kSystemControls[12],
    kSystemControls[14],
    kSystemControls[16],
    kSystemControls[19],
    kSystemControls[22],
    kSystemControls[23],
    kSystemControls[25],
    kSystemControls[27],
    kSystemControls[29],
    kSystemControls[30],
    kSystemControls[31],
    kSystemControls[32],
    kSystemControls[33],
    kSystemControls[34],
    {&kSystemControls[1], &kSystemControls[4], &kSystemControls[8], &kSystemControls[10], &kSystemControls[12],
     &kSystemControls[14], &kSystemControls[16], &kSystemControls[22], &kSystemControls[23], &kSystemControls[25]},
};

const FitWindowDefinition kFitWindow{
    kFitWindowDefinition,
    {&kFitControls[0], &kFitControls[1]},
    kFitControls[2],
    kFitControls[3],
    kFitControls[4],
    kFitControls[5],
    {"通用对话框1", "公共点.txt", "公共点文件（*.txt;*.csv）|*.txt;*.csv|所有文件（*.*）|*.*"},
};

const std::array<MenuEntry, 2> kConversionMenu{
    MenuEntry{static_cast<int>(ConversionCommand::coordinateSystem), "坐标系统…"},
    MenuEntry{static_cast<int>(ConversionCommand::gisFile), "写 GIS 文件…"},
};

const FileDialogDefinition kGisFileDialog{
    "通用对话框2", "采集数据.gpkg",
    "GIS 文件（*.gpkg;*.shp;*.geojson;*.kml;*.dxf;*.csv）|*.gpkg;*.shp;*.geojson;*.kml;*.dxf;*.csv"};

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
