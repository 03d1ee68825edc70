// The encoding table as a floor: texts of many languages, words mixing
// scripts, every GB2312 level-1 character alone, seeded pairs of them,
// automotive words and files mixing two encodings, in UTF-8 and GBK, with
// and without a byte-order mark; and the families whose reading rests on
// the encoding decision: code page 1252 lines in UTF-8 files, a character
// inside an ASCII word, Chinese in UTF-8 that lost a byte, unit signs
// beside one GBK line, and short texts of every two-byte script. Each case is graded (read as written,
// misread with the doubt or bad bytes told, misread untold), and no case may
// grade below what an earlier version made of it: 21beadf, b844a9a,
// 6dc6683, e97bf8f and f946623 (golden data in
// tests/kemsig/encoding/, one file per version, recorded by
// record_encoding_floor.py from the cases this test writes out when
// KEMSIG_ENCODING_FLOOR_OUT names a folder).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iconv.h>
#include <map>
#include <sstream>

#include "tests/kemsig/KemsigTestUtil.h"
#include "tests/support/PeerCheck.h"

namespace {

// The bytes of UTF-8 text in GBK; empty when GBK cannot hold it.
std::string toGbk(const std::string &utf8)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == iconv_t(-1))
        return {};
    std::string out(utf8.size() * 2 + 4, '\0');
    char *src = const_cast<char *>(utf8.data());
    size_t srcLeft = utf8.size(), dstLeft = out.size();
    char *dst = &out[0];
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == size_t(-1))
        return {};
    out.resize(out.size() - dstLeft);
    return out;
}

bool isAsciiText(const std::string &s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// One case: the file's bytes and the texts it holds, as UTF-8, in the
// order of its messages.
struct Case {
    std::string block; // the group and form the golden data keeps together
    std::string name;
    std::string bytes;
    std::vector<std::string> texts;
};

// A file of message comments, one message for each text.
std::string fileOf(const std::vector<std::string> &texts)
{
    std::string f = "VERSION \"\"\n\nBU_: ECU\n\n";
    for (size_t k = 0; k < texts.size(); ++k)
        f += "BO_ " + std::to_string(256 + k) + " M" + std::to_string(k) + ": 8 ECU\n";
    f += "\n";
    for (size_t k = 0; k < texts.size(); ++k)
        f += "CM_ BO_ " + std::to_string(256 + k) + " \"" + texts[k] + "\";\n";
    return f;
}

// The four forms of one file: UTF-8 and GBK (where GBK holds its texts),
// each with and without a byte-order mark.
void addForms(std::vector<Case> &cases, const std::string &group, const std::string &name,
              const std::vector<std::string> &texts)
{
    const std::string utf8 = fileOf(texts);
    const std::string gbk = toGbk(utf8);
    cases.push_back({group + "/UTF-8", name, utf8, texts});
    cases.push_back({group + "/UTF-8 BOM", name, "\xEF\xBB\xBF" + utf8, texts});
    if (!gbk.empty()) {
        cases.push_back({group + "/GBK", name, gbk, texts});
        cases.push_back({group + "/GBK BOM", name, "\xEF\xBB\xBF" + gbk, texts});
    }
}

struct Language {
    const char *name;
    char script; // 'C' Cyrillic, 'G' Greek, 'L' Latin, 'O' other
    const char *word;  // a short word, lower case
    const char *vowel; // a word with a vowel that takes a stress mark (Cyrillic), empty for none
    std::vector<const char *> texts;
};

const std::vector<Language> &languages()
{
    static const std::vector<Language> l = {
        {"Russian", 'C', "пит", "напряже", {"да", "Блок управления двигателем", "Температура охлаждающей жидкости", "Напряжение питания", "шина"}},
        {"Ukrainian", 'C', "ґрунт", "напруга", {"ґрунт", "Блок керування двигуном, ґрунтова дорога", "Напруга живлення", "Об\xCA\xBC\xD1\x94м бака"}},
        {"Belarusian", 'C', "сілкаванне", "напружанне", {"так", "Блок кіравання рухавіком", "Тэмпература вады", "Напружанне сілкавання"}},
        {"Bulgarian", 'C', "ъгъл", "напрежение", {"ъгъл", "Блок за управление на двигателя", "Захранващо напрежение"}},
        {"Serbian", 'C', "апон", "напон", {"ђ", "Управљачка јединица мотора", "Напон напајања", "Температура расхладне течности"}},
        {"Macedonian", 'C', "напон", "напон", {"ѓ", "Контролна единица на моторот", "Напон на напојување", "Температура на водата"}},
        {"Kazakh", 'C', "қозғалтқыш", "кернеу", {"қозғалтқыш", "Қозғалтқышты басқару блогы, әйнек тазалағыш", "Қоректендіру кернеуі"}},
        {"Kyrgyz", 'C', "кыймылдаткыч", "чыңалуу", {"ооба", "Кыймылдаткычты башкаруу блогу", "Азыктандыруу чыңалуусу"}},
        {"Tajik", 'C', "муҳаррик", "шиддат", {"ҳа", "Блоки идоракунии муҳаррик", "Ҳарорати об"}},
        {"Mongolian", 'C', "хөдөлгүүр", "хүчдэл", {"тийм", "Хөдөлгүүрийн удирдлагын блок", "Тэжээлийн хүчдэл"}},
        {"Tatar", 'C', "двигатель", "көчәнеш", {"әйе", "Двигательне идарә итү блогы", "Туклану көчәнеше"}},
        {"Bashkir", 'C', "двигатель", "көсөргәнеш", {"эйе", "Двигателде идара итеү блогы", "Туҡланыу көсөргәнеше"}},
        {"Uzbek, Cyrillic", 'C', "двигател", "кучланиш", {"ҳа", "Двигателни бошқариш блоки", "Таъминот кучланиши"}},
        {"Greek", 'G', "τάση", "", {"μs", "Μονάδα ελέγχου κινητήρα", "Τάση τροφοδοσίας", "Θερμοκρασία ψυκτικού"}},
        {"Greek with phi", 'G', "γωνία", "", {"ϕ", "Γωνία ϕ του τιμονιού σε μοίρες"}},
        {"English", 'L', "naïve", "", {"°C", "Engine control unit, coolant temperature in °C", "Supply voltage ±5 %"}},
        {"German", 'L', "größe", "", {"für", "Motorsteuergerät für Kühlwasser, Öldruck zu groß", "Versorgungsspannung"}},
        {"German, decomposed", 'L', "fu\xCC\x88r", "", {"fu\xCC\x88r", "Motorsteuergera\xCC\x88t fu\xCC\x88r Ku\xCC\x88hlwasser"}},
        {"French", 'L', "tension", "", {"à", "Unité de contrôle du moteur, température élevée", "Tension d'alimentation"}},
        {"Spanish", 'L', "señal", "", {"año", "Unidad de control del motor, señal de presión", "Tensión de alimentación"}},
        {"Portuguese", 'L', "pressão", "", {"não", "Unidade de controle do motor, pressão do óleo", "Tensão de alimentação"}},
        {"Italian", 'L', "velocità", "", {"è", "Centralina motore, temperatura del liquido di raffreddamento", "Velocità più alta"}},
        {"Dutch", 'L', "één", "", {"één", "Motorregeleenheid, koelvloeistoftemperatuur", "Voedingsspanning te hoog"}},
        {"Swedish", 'L', "spänning", "", {"på", "Motorstyrenhet, kylvätsketemperatur för högt", "Matningsspänning"}},
        {"Norwegian", 'L', "spenning", "", {"på", "Motorstyringsenhet, kjølevæsketemperatur", "Forsyningsspenning for høy"}},
        {"Danish", 'L', "spænding", "", {"på", "Motorstyreenhed, kølevæsketemperatur", "Forsyningsspænding"}},
        {"Finnish", 'L', "jännite", "", {"yö", "Moottorin ohjausyksikkö, jäähdytysnesteen lämpötila", "Käyttöjännite"}},
        {"Estonian", 'L', "pinge", "", {"öö", "Mootori juhtplokk, jahutusvedeliku temperatuur", "Toitepinge liiga kõrge"}},
        {"Icelandic", 'L', "spenna", "", {"þú", "Vélarstýring, hitastig kælivökva", "Rafspenna"}},
        {"Faroese", 'L', "spenningur", "", {"ð", "Motorstýring, hitastig á kølivatni", "Spenningur"}},
        {"Polish", 'L', "napięcie", "", {"łoś", "Sterownik silnika, temperatura płynu chłodzącego", "Napięcie zasilania"}},
        {"Czech", 'L', "napětí", "", {"ř", "Řídicí jednotka motoru, teplota chladicí kapaliny", "Napájecí napětí"}},
        {"Slovak", 'L', "napätie", "", {"ô", "Riadiaca jednotka motora, teplota chladiacej kvapaliny", "Napájacie napätie"}},
        {"Slovenian", 'L', "napetost", "", {"še", "Krmilna enota motorja, temperatura hladilne tekočine", "Napajalna napetost"}},
        {"Croatian", 'L', "napon", "", {"đ", "Upravljačka jedinica motora, temperatura rashladne tekućine", "Napon napajanja"}},
        {"Serbian, Latin", 'L', "napon", "", {"ž", "Upravljačka jedinica motora", "Napon napajanja"}},
        {"Hungarian", 'L', "fűtés", "", {"fűtés", "Motorvezérlő egység, hűtővíz hőmérséklet", "Tápfeszültség"}},
        {"Romanian", 'L', "tensiune", "", {"și", "Unitatea de control a motorului, temperatură", "Tensiune de alimentare"}},
        {"Turkish", 'L', "gerilim", "", {"ağ", "Motor kontrol ünitesi, soğutma suyu sıcaklığı", "Besleme gerilimi"}},
        {"Azerbaijani", 'L', "gərginlik", "", {"ə", "Mühərrikin idarəetmə bloku", "Qida gərginliyi"}},
        {"Latvian", 'L', "spriegums", "", {"ātrums", "Dzinēja vadības bloks, ģenerators", "Barošanas spriegums"}},
        {"Lithuanian", 'L', "įtampa", "", {"ąžuolas", "Variklio valdymo blokas, aušinimo skystis", "Maitinimo įtampa"}},
        {"Albanian", 'L', "tension", "", {"ç", "Njësia e kontrollit të motorit, temperatura e ftohësit", "Tensioni i furnizimit"}},
        {"Maltese", 'L', "vultaġġ", "", {"ħ", "Unità tal-kontroll tal-magna, temperatura", "Vultaġġ tal-provvista"}},
        {"Welsh", 'L', "foltedd", "", {"ŵ", "Uned reoli'r injan, tymheredd yr oerydd", "Foltedd cyflenwad"}},
        {"Irish", 'L', "voltas", "", {"é", "Aonad rialaithe innill, teocht an fhuaraithe", "Voltas soláthair"}},
        {"Catalan", 'L', "tensió", "", {"l·l", "Unitat de control del motor, temperatura del refrigerant", "Tensió d'alimentació"}},
        {"Basque", 'L', "tentsioa", "", {"ñ", "Motorraren kontrol-unitatea, hozgarriaren tenperatura", "Elikadura-tentsioa"}},
        {"Galician", 'L', "tensión", "", {"á", "Unidade de control do motor, temperatura do refrixerante", "Tensión de alimentación"}},
        {"Vietnamese", 'L', "điện áp", "", {"động cơ", "Bộ điều khiển động cơ, nhiệt độ nước làm mát", "Điện áp nguồn"}},
        {"Esperanto", 'L', "tensio", "", {"ĉu", "Motora regunuo, temperaturo de la malvarmigilo", "Ŝarga tensio"}},
        {"Uzbek, Latin", 'L', "kuchlanish", "", {"oʻq", "Dvigatelni boshqarish bloki", "Taʼminot kuchlanishi"}},
        {"Turkmen", 'L', "naprýaženiýe", "", {"ýa", "Hereketlendirijini dolandyryş bloky", "Naprýaženiýe"}},
        {"Hebrew", 'O', "", "", {"מנוע", "יחידת בקרת מנוע, טמפרטורת מים"}},
        {"Arabic", 'O', "", "", {"محرك", "وحدة التحكم في المحرك، درجة الحرارة"}},
        {"Persian", 'O', "", "", {"موتور", "واحد کنترل موتور، دمای آب"}},
        {"Armenian", 'O', "", "", {"շարժիչ", "Շարժիչի կառավարման բլոկ"}},
        {"Georgian", 'O', "", "", {"ძრავა", "ძრავის მართვის ბლოკი"}},
        {"Japanese", 'O', "", "", {"エンジン", "エンジン制御ユニットの冷却水温度"}},
        {"Korean", 'O', "", "", {"엔진", "엔진 제어 장치 냉각수 온도"}},
        {"Thai", 'O', "", "", {"เครื่องยนต์", "หน่วยควบคุมเครื่องยนต์ อุณหภูมิน้ำ"}},
        {"Hindi", 'O', "", "", {"इंजन", "इंजन नियंत्रण इकाई, शीतलक तापमान"}},
        {"Chinese", 'O', "", "", {"水温", "发动机冷却液温度传感器的当前读数"}},
    };
    return l;
}

// A stress mark (U+0301) after the first vowel of a Cyrillic word.
std::string stressed(const std::string &word)
{
    static const char *const vowels[] = {"а", "е", "и", "о", "у", "ы", "э", "ю", "я", "і"};
    for (size_t at = 0; at < word.size(); at += 2)
        for (const char *v : vowels)
            if (word.compare(at, 2, v) == 0)
                return word.substr(0, at + 2) + "\xCC\x81" + word.substr(at + 2);
    return word;
}

// Real automotive words, in Chinese.
const char *const kAutomotive[] = {
    "状态", "模式", "水温", "油压", "车速", "转速", "电压", "电流", "故障", "报警", "开关", "开启", "关闭", "正常",
    "无效", "有效", "档位", "前进", "后退", "空挡", "驻车", "刹车", "制动", "油门", "踏板", "方向盘", "转向", "灯光",
    "远光", "近光", "雨刮", "车门", "车窗", "座椅", "空调", "风量", "温度", "湿度", "压力", "流量", "电池", "电机",
    "充电", "放电", "预热", "启动", "熄火", "怠速", "里程", "油耗", "胎压", "安全带", "气囊", "锁止", "解锁", "请求",
    "应答", "错误", "警告", "信号", "值", "站", "注", "水", "时", "实", "式", "双", "一", "系统", "学习", "写位",
    "发动机控制器", "冷却液温度传感器", "整车控制器", "电池管理系统", "车身控制模块", "仪表", "网关", "节气门开度",
};

// The 3,755 characters of GB2312 level 1 (rows B0-D7), as UTF-8.
std::vector<std::string> levelOne()
{
    std::vector<std::string> chars;
    iconv_t cd = iconv_open("UTF-8", "GB2312");
    for (int lead = 0xB0; lead <= 0xD7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail > 0xF9)
                continue; // the row ends at D7F9
            char in[2] = {char(lead), char(trail)};
            char out[8];
            char *src = in, *dst = out;
            size_t srcLeft = 2, dstLeft = sizeof out;
            if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
                chars.emplace_back(out, sizeof out - dstLeft);
        }
    iconv_close(cd);
    return chars;
}

// The file of `texts` with the comment of message k written as `bytes`.
std::string withText(const std::vector<std::string> &texts, size_t k, const std::string &bytes)
{
    std::string f = fileOf(texts);
    const std::string cm = "CM_ BO_ " + std::to_string(256 + k) + " \"";
    const size_t at = f.find(cm) + cm.size();
    f.replace(at, texts[k].size(), bytes);
    return f;
}

// A file with and without a byte-order mark, in one family.
void addMarked(std::vector<Case> &cases, const std::string &family, const std::string &name, const std::string &bytes,
               const std::vector<std::string> &texts)
{
    cases.push_back({family + "/UTF-8", name, bytes, texts});
    cases.push_back({family + "/UTF-8 BOM", name, "\xEF\xBB\xBF" + bytes, texts});
}

// The code points of the letters of each script written in two bytes of
// UTF-8, by ranges (and the modifier letters, which stand on a letter).
struct Script {
    const char *name;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
};

const std::vector<Script> &twoByteScripts()
{
    static const std::vector<Script> s = {
        {"Latin-1", {{0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0xFF}}},
        {"Latin Extended-A", {{0x100, 0x17F}}},
        {"Latin Extended-B", {{0x180, 0x24F}}},
        {"IPA", {{0x250, 0x2AF}}},
        {"modifier letters", {{0x2B0, 0x2FF}}},
        {"Greek", {{0x391, 0x3A1}, {0x3A3, 0x3A9}, {0x3B1, 0x3C9}}},
        {"Cyrillic", {{0x400, 0x45F}}},
        {"Cyrillic beyond the basic alphabet", {{0x48A, 0x52F}}},
        {"Armenian", {{0x531, 0x556}, {0x561, 0x587}}},
        {"Hebrew", {{0x5D0, 0x5EA}}},
        {"Arabic", {{0x621, 0x64A}, {0x671, 0x6D3}}},
        {"Syriac", {{0x710, 0x72F}}},
        {"Thaana", {{0x780, 0x7A5}}},
        {"NKo", {{0x7CA, 0x7EA}}},
    };
    return s;
}

std::string utf8Of(uint32_t cp)
{
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

// The families of texts whose reading rests on the encoding decision: a
// code page 1252 line in a UTF-8 file, one character inside an ASCII word,
// Chinese in UTF-8 that lost a byte, unit signs beside one GBK line, and
// short texts (letters alone, words of two and three letters) of every
// script UTF-8 writes in two bytes.
void addDoubtFamilies(std::vector<Case> &cases, const std::vector<std::string> &levelOneChars)
{
    // A text pasted from a code page 1252 editor among UTF-8 texts of its
    // language, or of Chinese.
    iconv_t toCp1252 = iconv_open("CP1252", "UTF-8");
    const std::vector<std::string> chineseBase = {"发动机控制器", "水温", "整车控制器"};
    for (const Language &l : languages()) {
        if (l.script != 'L')
            continue;
        for (const char *t : l.texts) {
            const std::string text = t;
            std::string cp(text.size() + 4, '\0');
            char *src = const_cast<char *>(text.data()), *dst = &cp[0];
            size_t srcLeft = text.size(), dstLeft = cp.size();
            if (iconv(toCp1252, &src, &srcLeft, &dst, &dstLeft) == size_t(-1) || isAsciiText(text))
                continue;
            cp.resize(cp.size() - dstLeft);
            for (const bool chinese : {false, true}) {
                std::vector<std::string> texts = chinese ? chineseBase : std::vector<std::string>(l.texts.begin(), l.texts.end());
                texts.push_back(text);
                addMarked(cases, "cp1252 line in UTF-8", std::string(l.name) + ": " + text + (chinese ? " among Chinese" : ""),
                          withText(texts, texts.size() - 1, cp), texts);
            }
        }
    }
    iconv_close(toCp1252);
    // Every level-1 character between two ASCII letters, alone in a file.
    for (const std::string &c : levelOneChars)
        addForms(cases, "character inside an ASCII word", "A" + c + "B", {"A" + c + "B"});
    // Chinese in UTF-8 with one byte lost, seeded: alone, among other
    // UTF-8 texts, and as the one UTF-8 text of a GBK file.
    uint32_t seed = 88;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % 0x10000u;
    };
    const size_t words = sizeof kAutomotive / sizeof kAutomotive[0];
    for (int k = 0; k < 300; ++k) {
        std::vector<std::string> texts;
        const size_t n = 1 + next() % 3;
        for (size_t t = 0; t < n; ++t)
            texts.push_back(kAutomotive[next() % words]);
        const size_t cut = next() % n;
        std::string lost = texts[cut];
        lost.erase(next() % lost.size(), 1);
        const std::string f = withText(texts, cut, lost);
        addMarked(cases, "byte lost inside a character", texts[cut] + " of " + std::to_string(n), f, texts);
        if (k % 3 == 0) {
            std::vector<std::string> gbkTexts = {"发动机控制器", "水温", "整车控制器", texts[cut]};
            std::string g = toGbk(withText(gbkTexts, 3, "@"));
            const size_t at = g.find("\"@\"");
            g.replace(at + 1, 1, lost);
            cases.push_back({"byte lost inside a character/GBK", texts[cut], g, gbkTexts});
        }
    }
    // Unit signs in UTF-8 beside one GBK text.
    const std::vector<std::vector<std::string>> units = {{"°C"}, {"°F", "±5%"}, {"µs", "°C", "m²"}, {"±1 °C", "Ω", "µA", "³"}};
    for (size_t u = 0; u < units.size(); ++u)
        for (size_t w = 0; w < words; w += 2) {
            std::vector<std::string> texts = units[u];
            texts.push_back(kAutomotive[w]);
            addMarked(cases, "units beside one GBK line", std::to_string(u + 1) + " units + " + kAutomotive[w],
                      withText(texts, texts.size() - 1, toGbk(kAutomotive[w])), texts);
        }
    // Short texts of every two-byte script: each letter alone, and seeded
    // words of two and three letters.
    for (const Script &sc : twoByteScripts()) {
        std::vector<uint32_t> letters;
        for (const auto &r : sc.ranges)
            for (uint32_t cp = r.first; cp <= r.second; ++cp)
                letters.push_back(cp);
        for (uint32_t cp : letters)
            addForms(cases, "short text, a letter alone", std::string(sc.name) + " " + utf8Of(cp), {utf8Of(cp)});
        for (int k = 0; k < 24; ++k) {
            std::string word;
            for (int len = 2 + k % 2, i = 0; i < len; ++i)
                word += utf8Of(letters[next() % letters.size()]);
            addForms(cases, "short text, a word", std::string(sc.name) + " " + word, {word});
        }
    }
}

std::vector<Case> floorCases()
{
    std::vector<Case> cases;
    // Each language's texts alone, and together in one file.
    for (const Language &l : languages()) {
        for (const char *t : l.texts)
            addForms(cases, "language text", std::string(l.name) + ": " + t, {t, t});
        std::vector<std::string> all(l.texts.begin(), l.texts.end());
        addForms(cases, "language file", l.name, all);
    }
    // Words mixing scripts, in a file of their language's texts: a Latin
    // letter or word before or after the word ("Uпит", "питU", "CANшины"),
    // a stress mark on a vowel, a Greek letter in a Latin word.
    for (const Language &l : languages()) {
        if (l.script == 'O')
            continue;
        std::vector<std::string> mixed;
        const std::string w = l.word;
        if (l.script == 'C' || l.script == 'G') {
            mixed = {"U" + w, "I" + w, w + "U", w + "I", "CAN" + w, "U" + w + " B", "Напряжение U" + w + ", В"};
            if (l.script == 'C') {
                mixed.push_back(stressed(l.vowel));
                mixed.push_back(stressed(l.vowel) + " U" + w);
            } else {
                mixed[6] = "Τάση V" + w + ", V";
            }
        } else {
            mixed = {"Δ" + w, w + "Ω", "μ" + w, "ΔT " + w};
        }
        for (const std::string &m : mixed) {
            std::vector<std::string> texts(l.texts.begin(), l.texts.end());
            texts.push_back(m);
            addForms(cases, "mixed word", std::string(l.name) + ": " + m, texts);
            addForms(cases, "mixed word alone", std::string(l.name) + ": " + m, {m});
        }
    }
    // Every level-1 character alone, and 20,000 seeded pairs of them.
    const std::vector<std::string> one = levelOne();
    for (const std::string &c : one)
        addForms(cases, "level-1 character", c, {c});
    uint32_t seed = 82;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % 0x10000u;
    };
    for (int k = 0; k < 20000; ++k) {
        const std::string pair = one[next() % one.size()] + one[next() % one.size()];
        addForms(cases, "seeded pair", pair, {pair});
    }
    // Automotive words alone, in pairs of texts, and all in one file.
    std::vector<std::string> all;
    for (const char *w : kAutomotive) {
        addForms(cases, "automotive word", w, {w});
        all.push_back(w);
    }
    for (size_t k = 0; k + 1 < all.size(); ++k)
        addForms(cases, "automotive pair", all[k] + " " + all[k + 1], {all[k], all[k + 1]});
    addForms(cases, "automotive file", "all words", all);
    // Files mixing encodings: one text of the other encoding among twenty.
    const std::vector<std::string> chinese = {"发动机控制器", "冷却液温度传感器的当前读数", "整车控制器", "状态",
                                              "电池管理系统", "水温"};
    const std::vector<std::string> russian = {"Блок управления двигателем", "Напряжение питания", "Uпит"};
    for (const std::vector<std::string> *base : {&chinese, &russian}) {
        for (const std::string &odd : {std::string("车身控制模块故障"), std::string("档位"), std::string("一")}) {
            std::vector<std::string> texts;
            for (int k = 0; k < 20; ++k)
                texts.push_back((*base)[size_t(k) % base->size()]);
            texts.insert(texts.begin() + 7, odd);
            // UTF-8 with one GBK text.
            std::string f = fileOf(texts);
            const std::string oddLine = "\"" + odd + "\"";
            const size_t at = f.find(oddLine, f.find("CM_ BO_ 263"));
            f.replace(at + 1, odd.size(), toGbk(odd));
            cases.push_back({"UTF-8 with a GBK text", texts[0] + " + " + odd, f, texts});
            cases.push_back({"UTF-8 BOM with a GBK text", texts[0] + " + " + odd, "\xEF\xBB\xBF" + f, texts});
        }
    }
    for (const std::string &odd : {std::string("车身控制模块故障"), std::string("温度"), std::string("℃")}) {
        std::vector<std::string> texts;
        for (int k = 0; k < 20; ++k)
            texts.push_back(chinese[size_t(k) % chinese.size()]);
        texts.insert(texts.begin() + 7, odd);
        std::string f = toGbk(fileOf(texts));
        // GBK with one UTF-8 text: the GBK bytes of the odd text replaced.
        const std::string gbkOdd = toGbk(odd);
        const size_t cm = f.find("CM_ BO_ 263");
        const size_t at = f.find("\"" + gbkOdd + "\"", cm);
        f.replace(at + 1, gbkOdd.size(), odd);
        cases.push_back({"GBK with a UTF-8 text", texts[0] + " + " + odd, f, texts});
        cases.push_back({"GBK BOM with a UTF-8 text", texts[0] + " + " + odd, "\xEF\xBB\xBF" + f, texts});
    }
    addDoubtFamilies(cases, one);
    return cases;
}

// True when every text of a UTF-8 case is, byte for byte, also a text of
// hanzi in GBK ("ҳа" is "页邪"): no reading can be right for both, and the
// floor for such a case is the doubt told.
bool gbkTwin(const Case &c)
{
    if (c.block.find("UTF-8") == std::string::npos || c.block.find("GBK") != std::string::npos)
        return false;
    iconv_t cd = iconv_open("UTF-8", "GBK");
    bool twin = true;
    for (const std::string &t : c.texts) {
        std::string out(t.size() * 2 + 4, '\0');
        char *src = const_cast<char *>(t.data()), *dst = &out[0];
        size_t srcLeft = t.size(), dstLeft = out.size();
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1)) {
            twin = false;
            break;
        }
        out.resize(out.size() - dstLeft);
        for (size_t k = 0; twin && k < out.size(); k += 3)
            twin = k + 3 <= out.size() && static_cast<unsigned char>(out[k]) >= 0xE4 &&
                   static_cast<unsigned char>(out[k]) <= 0xE9;
        if (!twin)
            break;
    }
    iconv_close(cd);
    return twin;
}

// 2: read as written; 1: misread, the doubt or bad bytes told; 0: misread untold.
int grade(const Case &c, std::string *read = nullptr)
{
    kt::Db db = kt::makeDb();
    db->loadText(c.bytes);
    DbcLoadReport r;
    std::memset(&r, 0, sizeof r);
    KDBC_GetLoadReportSized(db.get(), &r, sizeof r);
    bool right = KDBC_GetMessageCount(db.get()) == c.texts.size();
    auto m = kt::newMessage();
    for (uint32_t k = 0; right && k < c.texts.size(); ++k) {
        KDBC_GetMessageByIndex(db.get(), k, m.get());
        if (m->strComment != c.texts[k]) {
            right = false;
            if (read)
                *read = m->strComment;
        }
    }
    if (right)
        return 2;
    return r.nEncodingDoubtLine || r.nBadBytes ? 1 : 0;
}

// Golden data: per block, its grades run-length coded ("2x3755,0x1").
std::map<std::string, std::vector<int>> readGolden(const std::string &path)
{
    std::map<std::string, std::vector<int>> golden;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        std::vector<int> &g = golden[line.substr(0, tab)];
        std::stringstream runs(line.substr(tab + 1));
        std::string run;
        while (std::getline(runs, run, ',')) {
            const size_t x = run.find('x');
            g.insert(g.end(), size_t(std::stoul(run.substr(x + 1))), std::stoi(run.substr(0, x)));
        }
    }
    return golden;
}

std::string hexOf(const std::string &s)
{
    static const char digits[] = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) {
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}

} // namespace

// With KEMSIG_ENCODING_FLOOR_OUT set, the cases are written there for the
// recorder: one file each and a manifest of their blocks and texts.
TEST(KemsigEncodingFloor, NoCaseReadsWorseThanAnEarlierVersion)
{
    const std::vector<Case> cases = floorCases();
    if (const char *out = std::getenv("KEMSIG_ENCODING_FLOOR_OUT")) {
        std::ofstream manifest(std::string(out) + "/manifest.tsv", std::ios::binary);
        for (size_t k = 0; k < cases.size(); ++k) {
            kt::writeFile(std::string(out) + "/" + std::to_string(k) + ".dbc", cases[k].bytes);
            manifest << k << '\t' << cases[k].block;
            for (const std::string &t : cases[k].texts)
                manifest << '\t' << hexOf(t);
            manifest << '\n';
        }
    }
    const std::string dir = peer::sourceDir() + "/tests/kemsig/encoding/";
    const char *const versions[] = {"21beadf", "b844a9a", "6dc6683", "e97bf8f", "f946623"};
    constexpr int kVersions = 5;
    std::map<std::string, std::vector<int>> golden[kVersions];
    for (int v = 0; v < kVersions; ++v) {
        golden[v] = readGolden(dir + "floor_" + versions[v] + ".txt");
        ASSERT_FALSE(golden[v].empty()) << "no golden data for " << versions[v];
    }
    std::map<std::string, size_t> at; // the next case of each block
    int counts[3] = {0, 0, 0}, better[kVersions] = {}, worse[kVersions] = {}, worseThanEither = 0, twinsTold = 0;
    std::map<std::string, std::array<int, 3>> byGroup;
    // Under the sanitizers every twelfth of the single characters and the
    // seeded pairs is read (the normal stage reads them all).
    const size_t stride = peer::sanitizedBuild() ? 12 : 1;
    for (const Case &c : cases) {
        const size_t index = at[c.block]++;
        const bool bulk = c.block.rfind("level-1", 0) == 0 || c.block.rfind("seeded", 0) == 0 ||
                          c.block.rfind("character inside", 0) == 0 || c.block.rfind("short text", 0) == 0;
        if (bulk && index % stride)
            continue;
        std::string read;
        const int g = grade(c, &read);
        ++counts[g];
        ++byGroup[c.block][size_t(g)];
        int floor = 0;
        for (int v = 0; v < kVersions; ++v) {
            const std::vector<int> &old = golden[v][c.block];
            ASSERT_LT(index, old.size()) << c.block << " has more cases than the golden data of " << versions[v];
            better[v] += g > old[index];
            worse[v] += g < old[index];
            floor = std::max(floor, old[index]);
        }
        if (g < floor && floor == 2 && g == 1 && gbkTwin(c)) {
            ++twinsTold;
            std::printf("encoding floor twin, told: %s, %s\n", c.block.c_str(), c.name.c_str());
            floor = 1;
        }
        if (g < floor && ++worseThanEither <= 40) {
            ADD_FAILURE() << c.block << ", " << c.name << ": grade " << g << " below " << floor << " (read \"" << read
                          << "\")";
        }
    }
    for (int v = 0; v < kVersions; ++v)
        for (const auto &b : golden[v])
            EXPECT_EQ(b.second.size(), at[b.first]) << "cases of " << b.first << " against " << versions[v];
    for (const auto &b : byGroup)
        std::printf("encoding floor %-28s right %6d  misread told %5d  misread untold %5d\n", b.first.c_str(), b.second[2],
                    b.second[1], b.second[0]);
    std::printf("encoding floor: %d cases read of %zu, %d read right, %d misread told, %d misread untold; %d twins of a GBK "
                "text told\n",
                counts[0] + counts[1] + counts[2], cases.size(), counts[2], counts[1], counts[0], twinsTold);
    for (int v = 0; v < kVersions; ++v)
        std::printf("encoding floor: against %s %d better %d worse\n", versions[v], better[v], worse[v]);
    EXPECT_EQ(worseThanEither, 0) << "cases read worse than an earlier version (the first 40 named above)";
}
