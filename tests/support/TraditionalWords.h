// Words of traditional Chinese, as a Taiwanese or Hong Kong tool names
// objects, messages and signals; written in GBK, many have a character
// beyond GB2312 whose second byte is ASCII ("錯" E5 65, "誤" D5 60, "關"
// EA 50, "閉" E9 5D). UTF-8 here; the DBC and EDS encoding tests write them
// in GBK.
#pragma once

namespace testwords {

inline constexpr const char *kTraditional[] = {
    "錯誤", "關閉", "開啟", "馬達", "電壓", "電流", "溫度", "狀態", "設定", "參數", "輸入", "輸出",
    "節點", "網絡", "診斷", "模式", "位置", "警告", "報警", "計數", "時間", "偏移", "數據", "類型",
    "長度", "額定", "電機", "轉速", "編碼器", "驅動器", "製造商", "產品", "版本", "序號", "硬體", "軟體",
    "韌體", "錯誤碼", "緊急", "復位", "啟動", "運行", "準備", "故障", "異常", "過流", "過壓", "欠壓",
    "過熱", "風扇", "剎車", "電池", "充電", "放電", "儲存", "讀取", "寫入", "映射", "傳送", "週期",
    "同步", "時鐘", "單位", "加速度", "減速度", "目標", "實際", "誤差", "極限", "歸零", "原點", "轉矩",
    "負載", "功率", "頻率", "電阻", "壓力", "開關", "繼電器", "閥門", "顯示", "鍵盤", "車門", "座椅",
    "車速", "發動機", "變速箱", "離合器", "轉向", "後視鏡", "雨刷", "儀表", "喇叭", "馬達速度", "錯誤計數",
};

} // namespace testwords
