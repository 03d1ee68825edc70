#pragma once
// The scenario floor's golden figures (ScenarioFloorTest.cpp), one line per
// cell in table order: aborts to the drive, rows ok, saved values ok, time
// to end in ms (-1: not over after 20 s). Printed by the floor itself with
// ORVANE_FLOOR_PRINT=1, built on each version.

// This version.
const Golden kNow[] = {
    {0, true, true, 55}, // at once / velocity start: aborts 0/8 rows ok saved ok end 55
    {0, true, true, 75}, // at once / position start: aborts 0/9 rows ok saved ok end 75
    {0, true, true, 55}, // at once / stop: aborts 0/1 rows ok saved ok end 55
    {0, true, true, 55}, // at once / listen read: aborts 0/3 rows ok saved ok end 55
    {0, true, true, 55}, // at once / panel read and write: aborts 0/2 rows ok saved ok end 55
    {0, true, true, 155}, // at once / store then start: aborts 0/9 rows ok saved ok end 155
    {0, true, true, 2610}, // 50-600 ms per answer / velocity start: aborts 0/8 rows ok saved ok end 2610
    {0, true, true, 3225}, // 50-600 ms per answer / position start: aborts 0/9 rows ok saved ok end 3225
    {0, true, true, 60}, // 50-600 ms per answer / stop: aborts 0/1 rows ok saved ok end 60
    {0, true, true, 1060}, // 50-600 ms per answer / listen read: aborts 0/4 rows ok saved ok end 1060
    {0, true, true, 245}, // 50-600 ms per answer / panel read and write: aborts 0/2 rows ok saved ok end 245
    {0, true, true, 3255}, // 50-600 ms per answer / store then start: aborts 0/9 rows ok saved ok end 3255
    {1, true, true, 1050}, // one slow answer / velocity start: aborts 1/8 rows ok saved ok end 1050
    {1, false, true, 1090}, // one slow answer / position start: aborts 1/9 rows WRONG saved ok end 1090
    {0, true, true, 55}, // one slow answer / stop: aborts 0/1 rows ok saved ok end 55
    {1, true, true, 1010}, // one slow answer / listen read: aborts 1/5 rows ok saved ok end 1010
    {0, true, true, 55}, // one slow answer / panel read and write: aborts 0/2 rows ok saved ok end 55
    {1, true, true, 1150}, // one slow answer / store then start: aborts 1/9 rows ok saved ok end 1150
    {0, true, true, 170}, // store of 5 s / velocity start: aborts 0/8 rows ok saved ok end 170
    {0, true, true, 210}, // store of 5 s / position start: aborts 0/9 rows ok saved ok end 210
    {0, true, true, 55}, // store of 5 s / stop: aborts 0/1 rows ok saved ok end 55
    {0, true, true, 90}, // store of 5 s / listen read: aborts 0/3 rows ok saved ok end 90
    {0, true, true, 55}, // store of 5 s / panel read and write: aborts 0/2 rows ok saved ok end 55
    {0, true, true, 5165}, // store of 5 s / store then start: aborts 0/9 rows ok saved ok end 5165
    {8, true, true, 4845}, // absent / velocity start: aborts 8/8 rows ok saved ok end 4845
    {1, true, true, 620}, // absent / position start: aborts 1/3 rows ok saved ok end 620
    {1, true, true, 610}, // absent / stop: aborts 1/1 rows ok saved ok end 610
    {1, true, true, 620}, // absent / listen read: aborts 1/3 rows ok saved ok end 620
    {2, true, true, 1215}, // absent / panel read and write: aborts 2/2 rows ok saved ok end 1215
    {9, true, true, 9850}, // absent / store then start: aborts 9/9 rows ok saved ok end 9850
    {0, true, true, 170}, // absent for one action, then present / velocity start: aborts 0/8 rows ok saved ok end 170
    {0, true, true, 210}, // absent for one action, then present / position start: aborts 0/9 rows ok saved ok end 210
    {0, true, true, 55}, // absent for one action, then present / stop: aborts 0/1 rows ok saved ok end 55
    {0, true, true, 90}, // absent for one action, then present / listen read: aborts 0/3 rows ok saved ok end 90
    {0, true, true, 55}, // absent for one action, then present / panel read and write: aborts 0/2 rows ok saved ok end 55
    {0, true, true, 270}, // absent for one action, then present / store then start: aborts 0/9 rows ok saved ok end 270
    {1, false, true, 755}, // one lost frame / velocity start: aborts 1/8 rows WRONG saved ok end 755
    {0, true, true, 415}, // one lost frame / position start: aborts 0/10 rows ok saved ok end 415
    {0, true, true, 55}, // one lost frame / stop: aborts 0/1 rows ok saved ok end 55
    {0, true, true, 295}, // one lost frame / listen read: aborts 0/4 rows ok saved ok end 295
    {1, true, true, 630}, // one lost frame / panel read and write: aborts 1/2 rows ok saved ok end 630
    {1, false, true, 855}, // one lost frame / store then start: aborts 1/9 rows WRONG saved ok end 855
    {1, false, true, 755}, // another client every 100-600 ms / velocity start: aborts 1/8 rows WRONG saved ok end 755
    {0, true, true, 415}, // another client every 100-600 ms / position start: aborts 0/10 rows ok saved ok end 415
    {1, true, true, 610}, // another client every 100-600 ms / stop: aborts 1/1 rows ok saved ok end 610
    {0, true, true, 295}, // another client every 100-600 ms / listen read: aborts 0/4 rows ok saved ok end 295
    {1, true, true, 630}, // another client every 100-600 ms / panel read and write: aborts 1/2 rows ok saved ok end 630
    {1, true, false, 5275}, // another client every 100-600 ms / store then start: aborts 1/9 rows ok saved WRONG end 5275
    {0, true, true, 170}, // heartbeats / velocity start: aborts 0/8 rows ok saved ok end 170
    {0, true, true, 210}, // heartbeats / position start: aborts 0/9 rows ok saved ok end 210
    {0, true, true, 55}, // heartbeats / stop: aborts 0/1 rows ok saved ok end 55
    {0, true, true, 90}, // heartbeats / listen read: aborts 0/3 rows ok saved ok end 90
    {0, true, true, 55}, // heartbeats / panel read and write: aborts 0/2 rows ok saved ok end 55
    {0, true, true, 270}, // heartbeats / store then start: aborts 0/9 rows ok saved ok end 270
    {0, true, true, 170}, // bursts / velocity start: aborts 0/8 rows ok saved ok end 170
    {0, true, true, 255}, // bursts / position start: aborts 0/9 rows ok saved ok end 255
    {0, true, true, 55}, // bursts / stop: aborts 0/1 rows ok saved ok end 55
    {0, true, true, 115}, // bursts / listen read: aborts 0/3 rows ok saved ok end 115
    {0, true, true, 60}, // bursts / panel read and write: aborts 0/2 rows ok saved ok end 60
    {0, true, true, 270}, // bursts / store then start: aborts 0/9 rows ok saved ok end 270
    {0, true, true, 610}, // two nodes on one channel, one absent / velocity start: aborts 0/9 rows ok saved ok end 610
    {0, true, true, 610}, // two nodes on one channel, one absent / position start: aborts 0/10 rows ok saved ok end 610
    {0, true, true, 610}, // two nodes on one channel, one absent / stop: aborts 0/2 rows ok saved ok end 610
    {0, true, true, 610}, // two nodes on one channel, one absent / listen read: aborts 0/4 rows ok saved ok end 610
    {0, true, true, 610}, // two nodes on one channel, one absent / panel read and write: aborts 0/3 rows ok saved ok end 610
    {0, true, true, 610}, // two nodes on one channel, one absent / store then start: aborts 0/10 rows ok saved ok end 610
    {0, true, true, 810}, // time-of-day steps / velocity start: aborts 0/8 rows ok saved ok end 810
    {0, true, true, 930}, // time-of-day steps / position start: aborts 0/9 rows ok saved ok end 930
    {0, true, true, 110}, // time-of-day steps / stop: aborts 0/1 rows ok saved ok end 110
    {0, true, true, 330}, // time-of-day steps / listen read: aborts 0/3 rows ok saved ok end 330
    {0, true, true, 205}, // time-of-day steps / panel read and write: aborts 0/2 rows ok saved ok end 205
    {0, true, true, 910}, // time-of-day steps / store then start: aborts 0/9 rows ok saved ok end 910
};

// e97bf8f (the request thread before a given-up request was over).
const Golden kE97bf8f[] = {
    {0, true, true, 55}, // at once / velocity start: aborts 0/8 rows ok saved ok end 55
    {0, true, true, 75}, // at once / position start: aborts 0/9 rows ok saved ok end 75
    {0, true, true, 55}, // at once / stop: aborts 0/1 rows ok saved ok end 55
    {0, true, true, 55}, // at once / listen read: aborts 0/3 rows ok saved ok end 55
    {0, true, true, 55}, // at once / panel read and write: aborts 0/2 rows ok saved ok end 55
    {0, true, true, 155}, // at once / store then start: aborts 0/9 rows ok saved ok end 155
    {0, true, true, 2610}, // 50-600 ms per answer / velocity start: aborts 0/8 rows ok saved ok end 2610
    {0, true, true, 3225}, // 50-600 ms per answer / position start: aborts 0/9 rows ok saved ok end 3225
    {0, true, true, 60}, // 50-600 ms per answer / stop: aborts 0/1 rows ok saved ok end 60
    {0, true, true, 1060}, // 50-600 ms per answer / listen read: aborts 0/4 rows ok saved ok end 1060
    {0, true, true, 245}, // 50-600 ms per answer / panel read and write: aborts 0/2 rows ok saved ok end 245
    {0, true, true, 3255}, // 50-600 ms per answer / store then start: aborts 0/9 rows ok saved ok end 3255
    {1, true, true, 1050}, // one slow answer / velocity start: aborts 1/8 rows ok saved ok end 1050
    {1, false, true, 1090}, // one slow answer / position start: aborts 1/9 rows WRONG saved ok end 1090
    {0, true, true, 55}, // one slow answer / stop: aborts 0/1 rows ok saved ok end 55
    {1, true, true, 1010}, // one slow answer / listen read: aborts 1/5 rows ok saved ok end 1010
    {0, true, true, 55}, // one slow answer / panel read and write: aborts 0/2 rows ok saved ok end 55
    {1, true, true, 1150}, // one slow answer / store then start: aborts 1/9 rows ok saved ok end 1150
    {0, true, true, 170}, // store of 5 s / velocity start: aborts 0/8 rows ok saved ok end 170
    {0, true, true, 210}, // store of 5 s / position start: aborts 0/9 rows ok saved ok end 210
    {0, true, true, 55}, // store of 5 s / stop: aborts 0/1 rows ok saved ok end 55
    {0, true, true, 90}, // store of 5 s / listen read: aborts 0/3 rows ok saved ok end 90
    {0, true, true, 55}, // store of 5 s / panel read and write: aborts 0/2 rows ok saved ok end 55
    {0, true, true, 5165}, // store of 5 s / store then start: aborts 0/9 rows ok saved ok end 5165
    {8, true, true, 4845}, // absent / velocity start: aborts 8/8 rows ok saved ok end 4845
    {1, true, true, 620}, // absent / position start: aborts 1/3 rows ok saved ok end 620
    {1, true, true, 610}, // absent / stop: aborts 1/1 rows ok saved ok end 610
    {1, true, true, 620}, // absent / listen read: aborts 1/3 rows ok saved ok end 620
    {2, true, true, 1215}, // absent / panel read and write: aborts 2/2 rows ok saved ok end 1215
    {9, true, true, 9850}, // absent / store then start: aborts 9/9 rows ok saved ok end 9850
    {8, false, true, 5010}, // absent for one action, then present / velocity start: aborts 8/8 rows WRONG saved ok end 5010
    {0, true, true, 210}, // absent for one action, then present / position start: aborts 0/9 rows ok saved ok end 210
    {1, false, true, 635}, // absent for one action, then present / stop: aborts 1/1 rows WRONG saved ok end 635
    {0, true, true, 90}, // absent for one action, then present / listen read: aborts 0/3 rows ok saved ok end 90
    {2, false, true, 1255}, // absent for one action, then present / panel read and write: aborts 2/2 rows WRONG saved ok end 1255
    {9, false, true, 10115}, // absent for one action, then present / store then start: aborts 9/9 rows WRONG saved ok end 10115
    {1, false, true, 755}, // one lost frame / velocity start: aborts 1/8 rows WRONG saved ok end 755
    {0, true, true, 415}, // one lost frame / position start: aborts 0/10 rows ok saved ok end 415
    {0, true, true, 55}, // one lost frame / stop: aborts 0/1 rows ok saved ok end 55
    {0, true, true, 295}, // one lost frame / listen read: aborts 0/4 rows ok saved ok end 295
    {1, true, true, 630}, // one lost frame / panel read and write: aborts 1/2 rows ok saved ok end 630
    {1, false, true, 855}, // one lost frame / store then start: aborts 1/9 rows WRONG saved ok end 855
    {0, false, true, -1}, // another client every 100-600 ms / velocity start: aborts 0/8 rows WRONG saved ok end never
    {0, true, true, 515}, // another client every 100-600 ms / position start: aborts 0/10 rows ok saved ok end 515
    {0, true, true, -1}, // another client every 100-600 ms / stop: aborts 0/1 rows ok saved ok end never
    {0, true, true, 395}, // another client every 100-600 ms / listen read: aborts 0/4 rows ok saved ok end 395
    {0, true, true, -1}, // another client every 100-600 ms / panel read and write: aborts 0/2 rows ok saved ok end never
    {0, true, false, -1}, // another client every 100-600 ms / store then start: aborts 0/9 rows ok saved WRONG end never
    {0, true, true, 170}, // heartbeats / velocity start: aborts 0/8 rows ok saved ok end 170
    {0, true, true, 210}, // heartbeats / position start: aborts 0/9 rows ok saved ok end 210
    {0, true, true, 55}, // heartbeats / stop: aborts 0/1 rows ok saved ok end 55
    {0, true, true, 90}, // heartbeats / listen read: aborts 0/3 rows ok saved ok end 90
    {0, true, true, 55}, // heartbeats / panel read and write: aborts 0/2 rows ok saved ok end 55
    {0, true, true, 270}, // heartbeats / store then start: aborts 0/9 rows ok saved ok end 270
    {0, true, true, 170}, // bursts / velocity start: aborts 0/8 rows ok saved ok end 170
    {0, true, true, 255}, // bursts / position start: aborts 0/9 rows ok saved ok end 255
    {0, true, true, 55}, // bursts / stop: aborts 0/1 rows ok saved ok end 55
    {0, true, true, 115}, // bursts / listen read: aborts 0/3 rows ok saved ok end 115
    {0, true, true, 60}, // bursts / panel read and write: aborts 0/2 rows ok saved ok end 60
    {0, true, true, 270}, // bursts / store then start: aborts 0/9 rows ok saved ok end 270
    {0, true, true, 610}, // two nodes on one channel, one absent / velocity start: aborts 0/9 rows ok saved ok end 610
    {0, true, true, 610}, // two nodes on one channel, one absent / position start: aborts 0/10 rows ok saved ok end 610
    {0, true, true, 610}, // two nodes on one channel, one absent / stop: aborts 0/2 rows ok saved ok end 610
    {0, true, true, 610}, // two nodes on one channel, one absent / listen read: aborts 0/4 rows ok saved ok end 610
    {0, true, true, 610}, // two nodes on one channel, one absent / panel read and write: aborts 0/3 rows ok saved ok end 610
    {0, true, true, 610}, // two nodes on one channel, one absent / store then start: aborts 0/10 rows ok saved ok end 610
    {0, true, true, 810}, // time-of-day steps / velocity start: aborts 0/8 rows ok saved ok end 810
    {0, true, true, 930}, // time-of-day steps / position start: aborts 0/9 rows ok saved ok end 930
    {0, true, true, 110}, // time-of-day steps / stop: aborts 0/1 rows ok saved ok end 110
    {0, true, true, 330}, // time-of-day steps / listen read: aborts 0/3 rows ok saved ok end 330
    {0, true, true, 205}, // time-of-day steps / panel read and write: aborts 0/2 rows ok saved ok end 205
    {0, true, true, 910}, // time-of-day steps / store then start: aborts 0/9 rows ok saved ok end 910
};

// 6dc6683.
const Golden k6dc6683[] = {
    {0, true, true, 55}, // at once / velocity start: aborts 0/8 rows ok saved ok end 55
    {0, true, true, 75}, // at once / position start: aborts 0/9 rows ok saved ok end 75
    {0, true, true, 55}, // at once / stop: aborts 0/1 rows ok saved ok end 55
    {0, true, true, 55}, // at once / listen read: aborts 0/3 rows ok saved ok end 55
    {0, true, true, 55}, // at once / panel read and write: aborts 0/2 rows ok saved ok end 55
    {0, true, true, 155}, // at once / store then start: aborts 0/9 rows ok saved ok end 155
    {0, true, true, 2610}, // 50-600 ms per answer / velocity start: aborts 0/8 rows ok saved ok end 2610
    {0, true, true, 3225}, // 50-600 ms per answer / position start: aborts 0/9 rows ok saved ok end 3225
    {0, true, true, 60}, // 50-600 ms per answer / stop: aborts 0/1 rows ok saved ok end 60
    {0, true, true, 1060}, // 50-600 ms per answer / listen read: aborts 0/4 rows ok saved ok end 1060
    {0, true, true, 245}, // 50-600 ms per answer / panel read and write: aborts 0/2 rows ok saved ok end 245
    {0, true, true, 3255}, // 50-600 ms per answer / store then start: aborts 0/9 rows ok saved ok end 3255
    {6, false, true, 1050}, // one slow answer / velocity start: aborts 6/8 rows WRONG saved ok end 1050
    {7, false, true, 1090}, // one slow answer / position start: aborts 7/9 rows WRONG saved ok end 1090
    {0, true, true, 55}, // one slow answer / stop: aborts 0/1 rows ok saved ok end 55
    {1, true, true, 1010}, // one slow answer / listen read: aborts 1/5 rows ok saved ok end 1010
    {0, true, true, 55}, // one slow answer / panel read and write: aborts 0/2 rows ok saved ok end 55
    {7, false, true, 1150}, // one slow answer / store then start: aborts 7/9 rows WRONG saved ok end 1150
    {0, true, true, 170}, // store of 5 s / velocity start: aborts 0/8 rows ok saved ok end 170
    {0, true, true, 210}, // store of 5 s / position start: aborts 0/9 rows ok saved ok end 210
    {0, true, true, 55}, // store of 5 s / stop: aborts 0/1 rows ok saved ok end 55
    {0, true, true, 90}, // store of 5 s / listen read: aborts 0/3 rows ok saved ok end 90
    {0, true, true, 55}, // store of 5 s / panel read and write: aborts 0/2 rows ok saved ok end 55
    {9, false, true, 5165}, // store of 5 s / store then start: aborts 9/9 rows WRONG saved ok end 5165
    {8, true, true, 610}, // absent / velocity start: aborts 8/8 rows ok saved ok end 610
    {1, true, true, 620}, // absent / position start: aborts 1/3 rows ok saved ok end 620
    {1, true, true, 610}, // absent / stop: aborts 1/1 rows ok saved ok end 610
    {1, true, true, 620}, // absent / listen read: aborts 1/3 rows ok saved ok end 620
    {2, true, true, 610}, // absent / panel read and write: aborts 2/2 rows ok saved ok end 610
    {9, true, true, 710}, // absent / store then start: aborts 9/9 rows ok saved ok end 710
    {0, true, true, 170}, // absent for one action, then present / velocity start: aborts 0/8 rows ok saved ok end 170
    {0, true, true, 210}, // absent for one action, then present / position start: aborts 0/9 rows ok saved ok end 210
    {0, true, true, 55}, // absent for one action, then present / stop: aborts 0/1 rows ok saved ok end 55
    {0, true, true, 90}, // absent for one action, then present / listen read: aborts 0/3 rows ok saved ok end 90
    {0, true, true, 55}, // absent for one action, then present / panel read and write: aborts 0/2 rows ok saved ok end 55
    {0, true, true, 270}, // absent for one action, then present / store then start: aborts 0/9 rows ok saved ok end 270
    {1, false, true, 755}, // one lost frame / velocity start: aborts 1/8 rows WRONG saved ok end 755
    {0, true, true, 415}, // one lost frame / position start: aborts 0/10 rows ok saved ok end 415
    {0, true, true, 55}, // one lost frame / stop: aborts 0/1 rows ok saved ok end 55
    {0, true, true, 295}, // one lost frame / listen read: aborts 0/4 rows ok saved ok end 295
    {1, true, true, 630}, // one lost frame / panel read and write: aborts 1/2 rows ok saved ok end 630
    {1, false, true, 855}, // one lost frame / store then start: aborts 1/9 rows WRONG saved ok end 855
    {1, false, true, 755}, // another client every 100-600 ms / velocity start: aborts 1/8 rows WRONG saved ok end 755
    {0, true, true, 415}, // another client every 100-600 ms / position start: aborts 0/10 rows ok saved ok end 415
    {1, true, true, 610}, // another client every 100-600 ms / stop: aborts 1/1 rows ok saved ok end 610
    {0, true, true, 295}, // another client every 100-600 ms / listen read: aborts 0/4 rows ok saved ok end 295
    {1, true, true, 610}, // another client every 100-600 ms / panel read and write: aborts 1/2 rows ok saved ok end 610
    {1, true, false, 610}, // another client every 100-600 ms / store then start: aborts 1/9 rows ok saved WRONG end 610
    {0, true, true, 170}, // heartbeats / velocity start: aborts 0/8 rows ok saved ok end 170
    {0, true, true, 210}, // heartbeats / position start: aborts 0/9 rows ok saved ok end 210
    {0, true, true, 55}, // heartbeats / stop: aborts 0/1 rows ok saved ok end 55
    {0, true, true, 90}, // heartbeats / listen read: aborts 0/3 rows ok saved ok end 90
    {0, true, true, 55}, // heartbeats / panel read and write: aborts 0/2 rows ok saved ok end 55
    {0, true, true, 270}, // heartbeats / store then start: aborts 0/9 rows ok saved ok end 270
    {0, true, true, 170}, // bursts / velocity start: aborts 0/8 rows ok saved ok end 170
    {0, true, true, 255}, // bursts / position start: aborts 0/9 rows ok saved ok end 255
    {0, true, true, 55}, // bursts / stop: aborts 0/1 rows ok saved ok end 55
    {0, true, true, 115}, // bursts / listen read: aborts 0/3 rows ok saved ok end 115
    {0, true, true, 60}, // bursts / panel read and write: aborts 0/2 rows ok saved ok end 60
    {0, true, true, 270}, // bursts / store then start: aborts 0/9 rows ok saved ok end 270
    {0, true, true, 610}, // two nodes on one channel, one absent / velocity start: aborts 0/9 rows ok saved ok end 610
    {0, true, true, 610}, // two nodes on one channel, one absent / position start: aborts 0/10 rows ok saved ok end 610
    {0, true, true, 610}, // two nodes on one channel, one absent / stop: aborts 0/2 rows ok saved ok end 610
    {0, true, true, 610}, // two nodes on one channel, one absent / listen read: aborts 0/4 rows ok saved ok end 610
    {0, true, true, 610}, // two nodes on one channel, one absent / panel read and write: aborts 0/3 rows ok saved ok end 610
    {0, true, true, 610}, // two nodes on one channel, one absent / store then start: aborts 0/10 rows ok saved ok end 610
    {6, false, true, 810}, // time-of-day steps / velocity start: aborts 6/8 rows WRONG saved ok end 810
    {7, false, true, 930}, // time-of-day steps / position start: aborts 7/9 rows WRONG saved ok end 930
    {0, true, true, 110}, // time-of-day steps / stop: aborts 0/1 rows ok saved ok end 110
    {0, true, true, 430}, // time-of-day steps / listen read: aborts 0/4 rows ok saved ok end 430
    {0, true, true, 205}, // time-of-day steps / panel read and write: aborts 0/2 rows ok saved ok end 205
    {6, false, true, 910}, // time-of-day steps / store then start: aborts 6/9 rows WRONG saved ok end 910
};
