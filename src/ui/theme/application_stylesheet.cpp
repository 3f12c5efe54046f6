/*
 * Builds the workspace style sheet as one text: a constant dark sheet is decoded and then
 * rewritten step by step with plain replacements. application_stylesheet() starts from
 * dark_stylesheet(), puts in the accent, then the light and high-contrast colours where asked for,
 * then scales the font sizes and last swaps the arrow references for image files. Each step works
 * on the text the one before returned, and nothing of the sheet is kept between calls. A changed
 * setting therefore needs a new call that begins at the dark sheet: in an earlier result the base
 * colours are already gone, so the replacements would find nothing to change.
 */
#include "ui/theme/application_stylesheet.hpp"

#include "ui/theme/sheet_images.hpp"
#include "ui/theme/theme_adjustments.hpp"

namespace tsvo::ui {

namespace {

// Every colour is written as upper-case hex so the adjustments can find it
// by plain text. Only "font-size" declarations carry scalable sizes. Arrows
// are sheet images (sheet_images.hpp) named with their colour, so they turn
// with the theme like the text around them.
constexpr const char* DARK_SHEET = R"CSS(
QWidget { font-size: 11px; }
* { outline: none; }
QWidget#AppRoot, QMainWindow, QDialog { background: #202223; color: #C8C9CA; }

QFrame#TitleBar { background: #202223; border: none; border-bottom: 1px solid #151719; }
QLabel#AppTitle { color: #D5D6D7; font-size: 12px; font-weight: 600; }
QLabel#ProjectTitle { color: #B9BBBC; font-size: 10px; }
QLabel#ProjectPath { color: #696D6F; font-size: 9px; }
QLabel#StatusIndicator { color: #8FD5F5; background: #252C31; border: 1px solid #344049; padding: 3px 7px;
    border-radius: 2px; font-size: 9px; font-weight: 600; }

QFrame#WorkflowTabs, QFrame#SubTabs { background: #252829; border: none; border-bottom: 1px solid #151719; }

QFrame#EditorPanel { background: #252829; border: none; }
QWidget#DashboardPage { background: #1C1E20; }
QFrame#DashboardMetric, QFrame#DashboardStrip { background: #252829; border: 1px solid #303334; border-radius: 3px; }
QLabel#DashboardMetricValue { color: #E1E4E6; font-size: 17px; font-weight: 650; }

QFrame#PanelHeader { background: #26282A; border: none; border-top: 1px solid #303233; border-bottom: 1px solid #151719; }
QLabel#PanelGrip { color: #55595B; font-size: 11px; }
QLabel#PanelTitle { color: #C5C6C7; font-size: 10px; font-weight: 600; }
QLabel#PanelDetail { color: #6F7375; font-size: 9px; }

QFrame#AssetLayers { background: #202223; border: none; border-right: 1px solid #121415; }
QToolButton#AssetLayersToggle { color: #C8C9CA; background: transparent; border: none; padding: 0px 2px;
    font-size: 10px; font-weight: 700; }
QToolButton#AssetLayersToggle:hover { color: #FFFFFF; }
QFrame#ModuleSidebar { background: #242728; border: none; border-right: 1px solid #151719; }
QLabel#LayerCounter { color: #747778; font-size: 8px; padding: 0px 2px; }

QTreeView { background: #202223; alternate-background-color: #222526; color: #B8BABB; border: none;
    selection-background-color: #294D65; selection-color: #FFFFFF; show-decoration-selected: 1; }
QTreeView::item { min-height: 21px; border-bottom: 1px solid #242627; }
QTreeView::item:hover { background: #2A2D2E; }
QTreeView::item:selected { background: #294D65; color: #FFFFFF; }
QTreeView::branch { background: #202223; }
QTreeView::branch:selected { background: #294D65; }
QTreeView::branch:has-children:closed { image: url(sheet-image:branch-closed/#747778); }
QTreeView::branch:has-children:open { image: url(sheet-image:branch-open/#747778); }
QTreeView#ModuleTree { background: #242728; alternate-background-color: #242728; color: #C3C5C6; font-size: 11px;
    selection-background-color: #343738; selection-color: #F0F1F2; }
QTreeView#ModuleTree::item { min-height: 34px; border-bottom: none; padding-right: 4px; }
QTreeView#ModuleTree::item:hover { background: #2D3031; }
QTreeView#ModuleTree::item:selected { background: #343738; color: #F0F1F2; }
QTreeView#ModuleTree::branch { background: #242728; }
QTreeView#ModuleTree::branch:selected { background: #343738; }
QListView { background: #202223; alternate-background-color: #222526; color: #B8BABB; border: 1px solid #17191A;
    selection-background-color: #294D65; selection-color: #FFFFFF; }
QListView::item { min-height: 21px; }
QListView::item:hover { background: #2A2D2E; }
QListView::item:selected { background: #294D65; color: #FFFFFF; }

QWidget#AssetPreview, QWidget#NodeGraph, QWidget#OperationTimeline, QWidget#ProjectHealth { background: #1C1E20; }
QFrame#ProjectNotes { background: #1C1E20; border: none; }
QPlainTextEdit#ProjectNoteEditor, QPlainTextEdit#AssetTextPreview { background: #171A1C; color: #C8C9CA;
    border: 1px solid #303435; border-radius: 2px; padding: 6px; selection-background-color: #0D83D8; }
QFrame#PreviewTransport { background: #202426; border: none; border-top: 1px solid #111315; }
QWidget#AssetVideoSurface { background: #090B0C; }
QWidget#AssetPdfPreview { background: #151719; border: none; }
QSplitter::handle { background: #111315; }
QFrame#ViewerToolbar, QFrame#TimelineToolbar { background: #252829; border: none; border-top: 1px solid #111315; }
QFrame#InspectorTitleBar { background: #252829; border: none; border-bottom: 1px solid #161819; }
QLabel#ModuleMark { color: #D04DAF; font-size: 20px; }
QLabel#ModuleTitle { color: #D0D1D2; font-size: 14px; font-weight: 500; }
QScrollArea, QScrollArea > QWidget > QWidget, QWidget#InspectorPage { background: #202223; border: none; }
QPlainTextEdit#NodeNote { background: rgba(32, 34, 35, 205); color: #C3C5C6; border: 1px dashed #555A5B;
    border-radius: 0px; padding: 5px; font-size: 9px; selection-background-color: #0D83D8; }
QListWidget#HistoryVexoList { background: #202223; color: #BFC1C2; border: 1px solid #17191A;
    alternate-background-color: #242728; selection-background-color: #294D65; }
QListWidget#HistoryVexoList::item { min-height: 21px; padding: 2px 6px; border-bottom: 1px solid #292C2D; }

QFrame#InspectorSection { background: #202223; border: none; border-top: 1px solid #2D3031; }
QLabel#SectionHeader { color: #8A8D8E; background: #1C1E20; padding: 6px 9px; font-size: 10px; font-weight: 600;
    border-bottom: 1px solid #17191A; }
QLabel#FieldLabel { color: #BFC1C2; font-size: 10px; }
QLabel#FieldLeader { color: #4B4F50; font-size: 9px; }
QLabel#FieldValue { color: #B2B4B5; font-size: 10px; }
QLabel#MutedValue { color: #717577; font-size: 9px; }
QLabel#GoodValue { color: #6FCF91; font-size: 9px; font-weight: 600; }
QLabel#WarningValue { color: #D3A75A; font-size: 9px; font-weight: 600; }

QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox { background: #343738; color: #D0D1D2; border: 1px solid #242627;
    border-radius: 2px; padding: 3px 7px; min-height: 20px; selection-background-color: #0D83D8; }
QLineEdit:hover, QComboBox:hover, QSpinBox:hover, QDoubleSpinBox:hover { background: #3B3E3F; border: 1px solid #4B4E50; }
QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus { border: 1px solid #0D83D8; }
QComboBox::drop-down { width: 20px; border: none; }
QComboBox::down-arrow { image: url(sheet-image:arrow-down/#747778); width: 10px; height: 10px; }
QSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-origin: border; subcontrol-position: top right;
    width: 16px; border: none; background: transparent; }
QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-origin: border; subcontrol-position: bottom right;
    width: 16px; border: none; background: transparent; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url(sheet-image:arrow-up/#747778); width: 9px; height: 9px; }
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: url(sheet-image:arrow-down/#747778); width: 9px;
    height: 9px; }
QComboBox QAbstractItemView { background: #2C2F30; color: #D0D1D2; border: 1px solid #161819;
    selection-background-color: #0D83D8; }
QLineEdit#GlobalSearch { background: #292D30; border: 1px solid #3A454D; border-radius: 4px; min-height: 28px;
    padding: 3px 10px; font-size: 11px; }
QLineEdit#LayerSearch { background: #303334; border: 1px solid #181A1B; border-radius: 2px; padding: 4px 6px;
    min-height: 18px; font-size: 9px; }

QPushButton { background: #343738; color: #D0D1D2; border: 1px solid #292B2C; border-radius: 2px; padding: 4px 10px;
    min-height: 20px; }
QPushButton:hover { background: #414445; color: #FFFFFF; border: 1px solid #505354; }
QPushButton:pressed { background: #2A2D2E; }
QPushButton:disabled { color: #626566; background: #292C2D; border: 1px solid #252728; }
QPushButton[primary="true"] { background: #0D83D8; color: #F4FAFD; border: 1px solid #0A72BA; font-weight: 600; }
QPushButton[primary="true"]:hover { background: #1595ED; }
QPushButton[primary="true"]:disabled { color: #626566; background: #292C2D; border: 1px solid #252728; }
QPushButton[danger="true"] { color: #E6A7AC; background: #3B292B; border: 1px solid #513236; }
QToolButton { background: transparent; color: #C8C9CA; border: 1px solid transparent; border-radius: 2px;
    padding: 2px; }
QToolButton:hover { background: #343738; border: 1px solid #4B4E50; }
QToolButton:pressed, QToolButton:checked { background: #2A2D2E; border: 1px solid #242627; }
QPushButton[tool="true"], QToolButton[tool="true"] { background: transparent; border: none; color: #929596;
    padding: 1px 5px; min-width: 18px; min-height: 18px; font-size: 11px; }
QPushButton[tool="true"]:hover, QToolButton[tool="true"]:hover { background: #343738; color: #FFFFFF; }
QPushButton[tool="true"]:checked, QToolButton[tool="true"]:checked { color: #1595ED; }
QPushButton[workflow="true"], QPushButton[subtab="true"] { background: #2B2E2F; color: #A8AAAB; border: none;
    border-right: 1px solid #242627; border-radius: 0px; padding: 0px 10px; min-height: 28px; font-size: 9px; }
QPushButton[workflow="true"]:hover, QPushButton[subtab="true"]:hover { background: #343738; color: #E0E1E2; }
QPushButton[workflow="true"]:checked, QPushButton[subtab="true"]:checked { background: #0D83D8; color: #F5FAFD;
    font-weight: 650; }

QCheckBox { color: #B8BABB; spacing: 6px; }
QCheckBox::indicator { width: 12px; height: 12px; }
QCheckBox::indicator:unchecked { background: #252829; border: 1px solid #55595A; }
QCheckBox::indicator:checked { background: #0D83D8; border: 1px solid #1595ED; }

QProgressBar { background: #343738; border: 1px solid #202223; border-radius: 2px; min-height: 8px; max-height: 8px;
    color: transparent; text-align: center; }
QProgressBar::chunk { background: #0D83D8; border-radius: 1px; }

QTableView { background: #202223; alternate-background-color: #242728; color: #BFC1C2; border: 1px solid #17191A;
    gridline-color: #303334; selection-background-color: #294D65; selection-color: #FFFFFF; }
QTableView::item { padding: 3px 6px; }
QTableCornerButton::section { background: #2A2D2E; border: none; }
QGraphicsView#WorkflowCanvas { background: #202324; border: 1px solid #111315; }
QHeaderView { background: #2A2D2E; border: none; }
QHeaderView::section { background: #2A2D2E; color: #8F9293; border: none; border-right: 1px solid #202223;
    border-bottom: 1px solid #17191A; padding: 4px 6px; font-size: 9px; font-weight: 600; }

QScrollBar:vertical { background: #202223; width: 9px; margin: 0px; border: none; }
QScrollBar:horizontal { background: #202223; height: 9px; margin: 0px; border: none; }
QScrollBar::handle:vertical { background: #494D4E; min-height: 25px; margin: 1px; }
QScrollBar::handle:horizontal { background: #494D4E; min-width: 25px; margin: 1px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: transparent; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QStatusBar { background: #1B1D1F; color: #747778; border-top: 1px solid #111315; font-size: 9px; }
QStatusBar::item { border: none; }
QMenuBar { background: #202223; color: #C8C9CA; border: none; border-bottom: 1px solid #151719; }
QMenuBar::item { background: transparent; padding: 4px 9px; }
QMenuBar::item:selected, QMenuBar::item:pressed { background: #343738; color: #D0D1D2; }
QMenu { background: #252829; color: #D0D1D2; border: 1px solid #151719; padding: 4px 0px; }
QMenu::item { background: transparent; padding: 4px 24px 4px 18px; }
QMenu::item:selected { background: #0D83D8; color: #F4FAFD; }
QMenu::item:disabled { color: #626566; }
QMenu::separator { height: 1px; background: #151719; margin: 4px 8px; }
QMenu::right-arrow { image: url(sheet-image:arrow-right/#747778); width: 10px; height: 10px; }
QToolTip { color: #E1E2E3; background: #303334; border: 1px solid #151719; padding: 4px; }
QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; }
QMessageBox { background: #202223; }
QMessageBox QLabel { color: #D0D1D2; }
QMessageBox QLabel#qt_msgbox_label, QMessageBox QLabel#qt_msgbox_informativelabel { min-width: 280px; }
)CSS";

} // namespace

// Supplies the text that the adjustments search, so the spelling in the sheet matters. Colour
// replacement is case-sensitive: a new rule written with #0d83d8 or a three-digit colour would
// keep its dark value whatever the settings. A colour absent from the light table also stays as
// written, as #6FCF91 of QLabel#GoodValue does in both themes. Selectors with # match a widget's
// objectName and those like QPushButton[primary="true"] match a dynamic property, so renaming
// either in a widget drops its styling without an error. Qt tests property selectors when it
// polishes a widget; a property changed later shows only after another polish.
QString dark_stylesheet()
{
    // The literal is decoded anew on each call and the caller owns the result, so replacements
    // made on it cannot reach the constant. As a raw string it keeps its line breaks and quotes
    // exactly as typed, and style sheet syntax reads the breaks as plain white space. Only the
    // closing delimiter, a parenthesis followed by CSS and a quote, ends it, so that sequence must
    // not occur inside a rule.
    return QString::fromUtf8(DARK_SHEET);
}

// Traced for "Light", "Violet", 120 and no high contrast: the checked tab background #0D83D8
// becomes #7659C8, and the window background #202223 becomes #E7E9EA. The 12px of QLabel#AppTitle
// gives 14.4 and is written as 14px, while the 8px of QLabel#LayerCounter gives 9.6 and is written
// as 10px. The combo box arrow, named with #747778, is renamed to #62686C by the light step and
// ends as the url of a file called arrow-down-62686C.svg. With the default arguments the colours
// and font sizes come out as in the dark sheet, and only the arrow references differ.
QString application_stylesheet(const QString& theme, const QString& accent, int font_scale, bool high_contrast,
                               std::optional<int> system_window_lightness)
{
    // Runs for the default accent too, where it replaces the two blues by themselves. No accent
    // colour is a key of the light or high-contrast replacements, so the later steps leave the
    // chosen accent as it is in both themes. An accent added to the table has to keep to that, or
    // a later step would recolour it.
    QString sheet = apply_accent(dark_stylesheet(), accent);
    // The palette is asked only when the caller gave no lightness and the theme is "System"; for
    // other names the answer would not change the result. A given value wins, which lets a caller
    // settle "System" without a running application. If there is no GUI application the optional
    // stays empty, and resolve_theme() then picks Dark. The parameter is a copy, so filling it in
    // here does not reach the caller.
    if (!system_window_lightness && theme.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0) {
        system_window_lightness = application_window_lightness();
    }
    // resolve_theme() returns exactly "Light" or "Dark", whatever case the setting was stored in,
    // so this comparison can be case-sensitive. For "System" the limit itself counts as dark: a
    // lightness of 145 keeps the dark sheet and 146 switches to the light colours. Dark needs no
    // branch because the sheet is already written in its colours.
    if (resolve_theme(theme, system_window_lightness) == QLatin1String("Light")) {
        sheet = apply_light_theme(sheet);
    }
    // Works on top of the theme chosen above and is not a theme of its own. In the dark sheet it
    // turns the #747778 of the status bar text into #BFC5C8, and because the arrow references
    // carry the same colour text they change with it, for example to
    // sheet-image:arrow-down/#BFC5C8. This is why it has to come before the images are resolved.
    if (high_contrast) {
        sheet = apply_high_contrast(sheet);
    }
    // Resolving must be the outermost call. It replaces each arrow reference, colour included, by
    // the path of a file already drawn in that colour, and the path holds no # colour any more, so
    // a colour step run afterwards would leave the arrows behind. Scaling touches only font-size
    // values: paddings, minimum heights and the widths of arrows and scroll bars keep their pixels
    // at every scale. A row with min-height 21px therefore stays at that minimum at 160 percent,
    // while the 11px text of QWidget grows to 18px, from 17.6.
    return resolve_sheet_images(scale_font_sizes(sheet, font_scale));
}

} // namespace tsvo::ui
