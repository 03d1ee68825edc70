#pragma once
// The scenario floor's history (ScenarioFloorTest.cpp): the figures of the
// last two versions, one line per cell in table order: aborts to node 6
// and to node 7, rows ok, saved values ok, time to end in ms (-1: not over
// after 20 s), the waiting box in ms (-1 none). Printed by the floor itself
// (ORVANE_FLOOR_PRINT=1) built with each version's request thread:
// scripts/scenario_floor_on_version.sh <version>.

// f946623.
const Golden kF946623[] = {
    {0, 0, true, true, 55, -1}, // at once / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 75, 30}, // at once / position start: aborts 0/9 node 7 0 rows ok saved ok end 75 box 30
    {0, 0, true, true, 55, -1}, // at once / stop: aborts 0/1 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 55, 45}, // at once / listen read: aborts 0/3 node 7 0 rows ok saved ok end 55 box 45
    {0, 0, true, true, 55, -1}, // at once / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 155, -1}, // at once / store then start: aborts 0/9 node 7 0 rows ok saved ok end 155 box -1
    {0, 0, true, true, 80, 80}, // at once / velocity start, then listen read: aborts 0/11 node 7 0 rows ok saved ok end 80 box 80
    {0, 0, true, true, 180, 180}, // at once / store then start, then listen read: aborts 0/12 node 7 0 rows ok saved ok end 180 box 180
    {0, 0, true, true, 2610, -1}, // 50-600 ms per answer / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 2610 box -1
    {0, 0, true, true, 3225, 260}, // 50-600 ms per answer / position start: aborts 0/9 node 7 0 rows ok saved ok end 3225 box 260
    {0, 0, true, true, 60, -1}, // 50-600 ms per answer / stop: aborts 0/1 node 7 0 rows ok saved ok end 60 box -1
    {0, 0, true, true, 1060, 595}, // 50-600 ms per answer / listen read: aborts 0/4 node 7 0 rows ok saved ok end 1060 box 595
    {0, 0, true, true, 245, -1}, // 50-600 ms per answer / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 245 box -1
    {0, 0, true, true, 3255, -1}, // 50-600 ms per answer / store then start: aborts 0/9 node 7 0 rows ok saved ok end 3255 box -1
    {1, 0, true, true, 4935, 4000}, // 50-600 ms per answer / velocity start, then listen read: aborts 1/14 node 7 0 rows ok saved ok end 4935 box 4000
    {1, 0, true, true, 5310, 4425}, // 50-600 ms per answer / store then start, then listen read: aborts 1/15 node 7 0 rows ok saved ok end 5310 box 4425
    {1, 0, true, true, 1050, -1}, // one slow answer / velocity start: aborts 1/8 node 7 0 rows ok saved ok end 1050 box -1
    {1, 0, false, true, 1090, 60}, // one slow answer / position start: aborts 1/9 node 7 0 rows WRONG saved ok end 1090 box 60
    {0, 0, true, true, 55, -1}, // one slow answer / stop: aborts 0/1 node 7 0 rows ok saved ok end 55 box -1
    {1, 0, true, true, 1010, 680}, // one slow answer / listen read: aborts 1/5 node 7 0 rows ok saved ok end 1010 box 680
    {0, 0, true, true, 55, -1}, // one slow answer / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 55 box -1
    {1, 0, true, true, 1150, -1}, // one slow answer / store then start: aborts 1/9 node 7 0 rows ok saved ok end 1150 box -1
    {1, 0, true, true, 1125, 1125}, // one slow answer / velocity start, then listen read: aborts 1/11 node 7 0 rows ok saved ok end 1125 box 1125
    {1, 0, true, true, 1225, 1225}, // one slow answer / store then start, then listen read: aborts 1/12 node 7 0 rows ok saved ok end 1225 box 1225
    {0, 0, true, true, 170, -1}, // store of 5 s / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 170 box -1
    {0, 0, true, true, 210, 60}, // store of 5 s / position start: aborts 0/9 node 7 0 rows ok saved ok end 210 box 60
    {0, 0, true, true, 55, -1}, // store of 5 s / stop: aborts 0/1 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 90, 90}, // store of 5 s / listen read: aborts 0/3 node 7 0 rows ok saved ok end 90 box 90
    {0, 0, true, true, 55, -1}, // store of 5 s / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 5165, -1}, // store of 5 s / store then start: aborts 0/9 node 7 0 rows ok saved ok end 5165 box -1
    {0, 0, true, true, 245, 245}, // store of 5 s / velocity start, then listen read: aborts 0/11 node 7 0 rows ok saved ok end 245 box 245
    {0, 0, true, true, 5245, 5245}, // store of 5 s / store then start, then listen read: aborts 0/12 node 7 0 rows ok saved ok end 5245 box 5245
    {8, 0, true, true, 4845, -1}, // absent / velocity start: aborts 8/8 node 7 0 rows ok saved ok end 4845 box -1
    {1, 0, true, true, 620, 620}, // absent / position start: aborts 1/3 node 7 0 rows ok saved ok end 620 box 620
    {1, 0, true, true, 610, -1}, // absent / stop: aborts 1/1 node 7 0 rows ok saved ok end 610 box -1
    {1, 0, true, true, 620, 620}, // absent / listen read: aborts 1/3 node 7 0 rows ok saved ok end 620 box 620
    {2, 0, true, true, 1215, -1}, // absent / panel read and write: aborts 2/2 node 7 0 rows ok saved ok end 1215 box -1
    {9, 0, true, true, 9850, -1}, // absent / store then start: aborts 9/9 node 7 0 rows ok saved ok end 9850 box -1
    {9, 0, true, true, 5455, 5455}, // absent / velocity start, then listen read: aborts 9/11 node 7 0 rows ok saved ok end 5455 box 5455
    {10, 0, true, true, 10465, 10465}, // absent / store then start, then listen read: aborts 10/12 node 7 0 rows ok saved ok end 10465 box 10465
    {0, 0, true, true, 170, -1}, // absent for one action, then present / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 170 box -1
    {0, 0, true, true, 210, 60}, // absent for one action, then present / position start: aborts 0/9 node 7 0 rows ok saved ok end 210 box 60
    {0, 0, true, true, 55, -1}, // absent for one action, then present / stop: aborts 0/1 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 90, 90}, // absent for one action, then present / listen read: aborts 0/3 node 7 0 rows ok saved ok end 90 box 90
    {0, 0, true, true, 55, -1}, // absent for one action, then present / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 270, -1}, // absent for one action, then present / store then start: aborts 0/9 node 7 0 rows ok saved ok end 270 box -1
    {0, 0, true, true, 245, 245}, // absent for one action, then present / velocity start, then listen read: aborts 0/11 node 7 0 rows ok saved ok end 245 box 245
    {0, 0, true, true, 345, 345}, // absent for one action, then present / store then start, then listen read: aborts 0/12 node 7 0 rows ok saved ok end 345 box 345
    {1, 0, false, true, 755, -1}, // one lost frame / velocity start: aborts 1/8 node 7 0 rows WRONG saved ok end 755 box -1
    {0, 0, true, true, 415, 265}, // one lost frame / position start: aborts 0/10 node 7 0 rows ok saved ok end 415 box 265
    {0, 0, true, true, 55, -1}, // one lost frame / stop: aborts 0/1 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 295, 295}, // one lost frame / listen read: aborts 0/4 node 7 0 rows ok saved ok end 295 box 295
    {1, 0, true, true, 630, -1}, // one lost frame / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 630 box -1
    {1, 0, false, true, 855, -1}, // one lost frame / store then start: aborts 1/9 node 7 0 rows WRONG saved ok end 855 box -1
    {1, 0, true, true, 830, 225}, // one lost frame / velocity start, then listen read: aborts 1/11 node 7 0 rows ok saved ok end 830 box 225
    {1, 0, true, true, 930, 325}, // one lost frame / store then start, then listen read: aborts 1/12 node 7 0 rows ok saved ok end 930 box 325
    {1, 0, false, true, 755, -1}, // another client every 100-600 ms / velocity start: aborts 1/8 node 7 0 rows WRONG saved ok end 755 box -1
    {0, 0, true, true, 415, 265}, // another client every 100-600 ms / position start: aborts 0/10 node 7 0 rows ok saved ok end 415 box 265
    {1, 0, true, true, 610, -1}, // another client every 100-600 ms / stop: aborts 1/1 node 7 0 rows ok saved ok end 610 box -1
    {0, 0, true, true, 295, 295}, // another client every 100-600 ms / listen read: aborts 0/4 node 7 0 rows ok saved ok end 295 box 295
    {1, 0, true, true, 630, -1}, // another client every 100-600 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 630 box -1
    {1, 0, true, false, 5275, -1}, // another client every 100-600 ms / store then start: aborts 1/9 node 7 0 rows ok saved WRONG end 5275 box -1
    {1, 0, true, true, 830, 225}, // another client every 100-600 ms / velocity start, then listen read: aborts 1/11 node 7 0 rows ok saved ok end 830 box 225
    {1, 0, true, false, 5350, 345}, // another client every 100-600 ms / store then start, then listen read: aborts 1/12 node 7 0 rows ok saved WRONG end 5350 box 345
    {0, 0, true, true, 170, -1}, // heartbeats / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 170 box -1
    {0, 0, true, true, 210, 60}, // heartbeats / position start: aborts 0/9 node 7 0 rows ok saved ok end 210 box 60
    {0, 0, true, true, 55, -1}, // heartbeats / stop: aborts 0/1 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 90, 90}, // heartbeats / listen read: aborts 0/3 node 7 0 rows ok saved ok end 90 box 90
    {0, 0, true, true, 55, -1}, // heartbeats / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 270, -1}, // heartbeats / store then start: aborts 0/9 node 7 0 rows ok saved ok end 270 box -1
    {0, 0, true, true, 245, 245}, // heartbeats / velocity start, then listen read: aborts 0/11 node 7 0 rows ok saved ok end 245 box 245
    {0, 0, true, true, 345, 345}, // heartbeats / store then start, then listen read: aborts 0/12 node 7 0 rows ok saved ok end 345 box 345
    {0, 0, true, true, 170, -1}, // bursts / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 170 box -1
    {0, 0, true, true, 255, 85}, // bursts / position start: aborts 0/9 node 7 0 rows ok saved ok end 255 box 85
    {0, 0, true, true, 55, -1}, // bursts / stop: aborts 0/1 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 115, 115}, // bursts / listen read: aborts 0/3 node 7 0 rows ok saved ok end 115 box 115
    {0, 0, true, true, 60, -1}, // bursts / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 60 box -1
    {0, 0, true, true, 270, -1}, // bursts / store then start: aborts 0/9 node 7 0 rows ok saved ok end 270 box -1
    {0, 0, true, true, 285, 285}, // bursts / velocity start, then listen read: aborts 0/11 node 7 0 rows ok saved ok end 285 box 285
    {0, 0, true, true, 385, 385}, // bursts / store then start, then listen read: aborts 0/12 node 7 0 rows ok saved ok end 385 box 385
    {0, 1, true, true, 610, -1}, // two nodes on one channel, one absent / velocity start: aborts 0/9 node 7 1 rows ok saved ok end 610 box -1
    {0, 1, true, true, 610, 65}, // two nodes on one channel, one absent / position start: aborts 0/10 node 7 1 rows ok saved ok end 610 box 65
    {0, 1, true, true, 610, -1}, // two nodes on one channel, one absent / stop: aborts 0/2 node 7 1 rows ok saved ok end 610 box -1
    {0, 1, true, true, 610, 95}, // two nodes on one channel, one absent / listen read: aborts 0/4 node 7 1 rows ok saved ok end 610 box 95
    {0, 1, true, true, 610, -1}, // two nodes on one channel, one absent / panel read and write: aborts 0/3 node 7 1 rows ok saved ok end 610 box -1
    {0, 1, true, true, 610, -1}, // two nodes on one channel, one absent / store then start: aborts 0/10 node 7 1 rows ok saved ok end 610 box -1
    {0, 1, true, true, 605, 245}, // two nodes on one channel, one absent / velocity start, then listen read: aborts 0/12 node 7 1 rows ok saved ok end 605 box 245
    {0, 1, true, true, 610, 345}, // two nodes on one channel, one absent / store then start, then listen read: aborts 0/13 node 7 1 rows ok saved ok end 610 box 345
    {0, 0, true, true, 810, -1}, // time-of-day steps / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 810 box -1
    {0, 0, true, true, 930, 220}, // time-of-day steps / position start: aborts 0/9 node 7 0 rows ok saved ok end 930 box 220
    {0, 0, true, true, 110, -1}, // time-of-day steps / stop: aborts 0/1 node 7 0 rows ok saved ok end 110 box -1
    {0, 0, true, true, 330, 330}, // time-of-day steps / listen read: aborts 0/3 node 7 0 rows ok saved ok end 330 box 330
    {0, 0, true, true, 205, -1}, // time-of-day steps / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 205 box -1
    {0, 0, true, true, 910, -1}, // time-of-day steps / store then start: aborts 0/9 node 7 0 rows ok saved ok end 910 box -1
    {0, 0, true, true, 1125, 1125}, // time-of-day steps / velocity start, then listen read: aborts 0/11 node 7 0 rows ok saved ok end 1125 box 1125
    {0, 0, true, true, 1225, 1225}, // time-of-day steps / store then start, then listen read: aborts 0/12 node 7 0 rows ok saved ok end 1225 box 1225
    {0, 0, true, true, 1210, -1}, // queues, 150 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 1210 box -1
    {0, 0, true, true, 1380, 320}, // queues, 150 ms / position start: aborts 0/9 node 7 0 rows ok saved ok end 1380 box 320
    {0, 0, true, true, 160, -1}, // queues, 150 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 160 box -1
    {0, 0, true, true, 480, 480}, // queues, 150 ms / listen read: aborts 0/3 node 7 0 rows ok saved ok end 480 box 480
    {0, 0, true, true, 305, -1}, // queues, 150 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 305 box -1
    {0, 0, true, true, 1355, -1}, // queues, 150 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 1355 box -1
    {0, 0, true, true, 1675, 1675}, // queues, 150 ms / velocity start, then listen read: aborts 0/11 node 7 0 rows ok saved ok end 1675 box 1675
    {0, 0, true, true, 1825, 1825}, // queues, 150 ms / store then start, then listen read: aborts 0/12 node 7 0 rows ok saved ok end 1825 box 1825
    {7, 0, true, true, 4395, -1}, // drops, 150 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4395 box -1
    {6, 0, true, true, 4110, 320}, // drops, 150 ms / position start: aborts 6/9 node 7 0 rows ok saved ok end 4110 box 320
    {0, 0, true, true, 160, -1}, // drops, 150 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 160 box -1
    {0, 0, true, true, 480, 480}, // drops, 150 ms / listen read: aborts 0/3 node 7 0 rows ok saved ok end 480 box 480
    {1, 0, true, true, 760, -1}, // drops, 150 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 760 box -1
    {8, 0, true, true, 4995, -1}, // drops, 150 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 4995 box -1
    {7, 0, true, true, 5070, 5070}, // drops, 150 ms / velocity start, then listen read: aborts 7/12 node 7 0 rows ok saved ok end 5070 box 5070
    {8, 0, true, true, 5675, 5675}, // drops, 150 ms / store then start, then listen read: aborts 8/13 node 7 0 rows ok saved ok end 5675 box 5675
    {0, 0, true, true, 1530, -1}, // queues, 190 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 1530 box -1
    {0, 0, true, true, 1740, 400}, // queues, 190 ms / position start: aborts 0/9 node 7 0 rows ok saved ok end 1740 box 400
    {0, 0, true, true, 200, -1}, // queues, 190 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 200 box -1
    {0, 0, true, true, 600, 600}, // queues, 190 ms / listen read: aborts 0/3 node 7 0 rows ok saved ok end 600 box 600
    {0, 0, true, true, 385, -1}, // queues, 190 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 385 box -1
    {0, 0, true, true, 1715, -1}, // queues, 190 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 1715 box -1
    {0, 0, true, true, 2115, 2115}, // queues, 190 ms / velocity start, then listen read: aborts 0/11 node 7 0 rows ok saved ok end 2115 box 2115
    {0, 0, true, true, 2305, 2305}, // queues, 190 ms / store then start, then listen read: aborts 0/12 node 7 0 rows ok saved ok end 2305 box 2305
    {7, 0, true, true, 4435, -1}, // drops, 190 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4435 box -1
    {6, 0, true, true, 4230, 400}, // drops, 190 ms / position start: aborts 6/9 node 7 0 rows ok saved ok end 4230 box 400
    {0, 0, true, true, 200, -1}, // drops, 190 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 200 box -1
    {0, 0, true, true, 600, 600}, // drops, 190 ms / listen read: aborts 0/3 node 7 0 rows ok saved ok end 600 box 600
    {1, 0, true, true, 800, -1}, // drops, 190 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 800 box -1
    {8, 0, true, true, 5035, -1}, // drops, 190 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5035 box -1
    {7, 0, true, true, 5230, 5230}, // drops, 190 ms / velocity start, then listen read: aborts 7/12 node 7 0 rows ok saved ok end 5230 box 5230
    {8, 0, true, true, 5835, 5835}, // drops, 190 ms / store then start, then listen read: aborts 8/13 node 7 0 rows ok saved ok end 5835 box 5835
    {0, 0, true, true, 1850, -1}, // queues, 230 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 1850 box -1
    {0, 0, true, true, 2770, 700}, // queues, 230 ms / position start: aborts 0/12 node 7 0 rows ok saved ok end 2770 box 700
    {0, 0, true, true, 240, -1}, // queues, 230 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 240 box -1
    {1, 0, true, true, 1850, 1365}, // queues, 230 ms / listen read: aborts 1/8 node 7 0 rows ok saved ok end 1850 box 1365
    {0, 0, true, true, 465, -1}, // queues, 230 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 465 box -1
    {0, 0, true, true, 2075, -1}, // queues, 230 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 2075 box -1
    {1, 0, true, true, 3685, 3200}, // queues, 230 ms / velocity start, then listen read: aborts 1/16 node 7 0 rows ok saved ok end 3685 box 3200
    {1, 0, true, true, 3915, 3430}, // queues, 230 ms / store then start, then listen read: aborts 1/17 node 7 0 rows ok saved ok end 3915 box 3430
    {7, 0, true, true, 4475, -1}, // drops, 230 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4475 box -1
    {6, 0, true, true, 4350, 480}, // drops, 230 ms / position start: aborts 6/11 node 7 0 rows ok saved ok end 4350 box 480
    {0, 0, true, true, 240, -1}, // drops, 230 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 240 box -1
    {0, 0, true, true, 720, 720}, // drops, 230 ms / listen read: aborts 0/6 node 7 0 rows ok saved ok end 720 box 720
    {1, 0, true, true, 840, -1}, // drops, 230 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 840 box -1
    {8, 0, true, true, 5075, -1}, // drops, 230 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5075 box -1
    {7, 0, true, true, 5390, 5390}, // drops, 230 ms / velocity start, then listen read: aborts 7/15 node 7 0 rows ok saved ok end 5390 box 5390
    {8, 0, true, true, 5995, 5995}, // drops, 230 ms / store then start, then listen read: aborts 8/16 node 7 0 rows ok saved ok end 5995 box 5995
    {0, 0, true, true, 2170, -1}, // queues, 270 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 2170 box -1
    {0, 0, true, true, 3250, 820}, // queues, 270 ms / position start: aborts 0/12 node 7 0 rows ok saved ok end 3250 box 820
    {0, 0, true, true, 280, -1}, // queues, 270 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 280 box -1
    {1, 0, true, true, 2170, 1500}, // queues, 270 ms / listen read: aborts 1/8 node 7 0 rows ok saved ok end 2170 box 1500
    {0, 0, true, true, 545, -1}, // queues, 270 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 545 box -1
    {0, 0, true, true, 2435, -1}, // queues, 270 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 2435 box -1
    {1, 0, true, true, 4325, 3655}, // queues, 270 ms / velocity start, then listen read: aborts 1/16 node 7 0 rows ok saved ok end 4325 box 3655
    {1, 0, true, true, 4595, 3925}, // queues, 270 ms / store then start, then listen read: aborts 1/17 node 7 0 rows ok saved ok end 4595 box 3925
    {7, 0, true, true, 4515, -1}, // drops, 270 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4515 box -1
    {6, 0, true, true, 4470, 560}, // drops, 270 ms / position start: aborts 6/11 node 7 0 rows ok saved ok end 4470 box 560
    {0, 0, true, true, 280, -1}, // drops, 270 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 280 box -1
    {0, 0, true, true, 840, 840}, // drops, 270 ms / listen read: aborts 0/6 node 7 0 rows ok saved ok end 840 box 840
    {1, 0, true, true, 880, -1}, // drops, 270 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 880 box -1
    {8, 0, true, true, 5115, -1}, // drops, 270 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5115 box -1
    {7, 0, true, true, 5550, 5550}, // drops, 270 ms / velocity start, then listen read: aborts 7/15 node 7 0 rows ok saved ok end 5550 box 5550
    {8, 0, true, true, 6155, 6155}, // drops, 270 ms / store then start, then listen read: aborts 8/16 node 7 0 rows ok saved ok end 6155 box 6155
    {0, 0, true, true, 2490, -1}, // queues, 310 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 2490 box -1
    {1, 0, false, true, 3730, 940}, // queues, 310 ms / position start: aborts 1/12 node 7 0 rows WRONG saved ok end 3730 box 940
    {0, 0, true, true, 320, -1}, // queues, 310 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 320 box -1
    {1, 0, true, true, 2490, 1660}, // queues, 310 ms / listen read: aborts 1/8 node 7 0 rows ok saved ok end 2490 box 1660
    {0, 0, true, true, 625, -1}, // queues, 310 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 625 box -1
    {0, 0, true, true, 2795, -1}, // queues, 310 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 2795 box -1
    {1, 0, true, true, 4965, 4135}, // queues, 310 ms / velocity start, then listen read: aborts 1/16 node 7 0 rows ok saved ok end 4965 box 4135
    {1, 0, true, true, 5275, 4445}, // queues, 310 ms / store then start, then listen read: aborts 1/17 node 7 0 rows ok saved ok end 5275 box 4445
    {7, 0, true, true, 4555, -1}, // drops, 310 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4555 box -1
    {6, 0, true, true, 4590, 640}, // drops, 310 ms / position start: aborts 6/11 node 7 0 rows ok saved ok end 4590 box 640
    {0, 0, true, true, 320, -1}, // drops, 310 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 320 box -1
    {0, 0, true, true, 960, 960}, // drops, 310 ms / listen read: aborts 0/6 node 7 0 rows ok saved ok end 960 box 960
    {1, 0, true, true, 920, -1}, // drops, 310 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 920 box -1
    {8, 0, true, true, 5155, -1}, // drops, 310 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5155 box -1
    {7, 0, true, true, 5710, 5710}, // drops, 310 ms / velocity start, then listen read: aborts 7/15 node 7 0 rows ok saved ok end 5710 box 5710
    {8, 0, true, true, 6315, 6315}, // drops, 310 ms / store then start, then listen read: aborts 8/16 node 7 0 rows ok saved ok end 6315 box 6315
    {0, 0, true, true, 2810, -1}, // queues, 350 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 2810 box -1
    {1, 0, false, true, 4210, 1060}, // queues, 350 ms / position start: aborts 1/12 node 7 0 rows WRONG saved ok end 4210 box 1060
    {0, 0, true, true, 360, -1}, // queues, 350 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 360 box -1
    {1, 0, true, true, 2810, 1820}, // queues, 350 ms / listen read: aborts 1/8 node 7 0 rows ok saved ok end 2810 box 1820
    {0, 0, true, true, 705, -1}, // queues, 350 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 705 box -1
    {0, 0, true, true, 3155, -1}, // queues, 350 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 3155 box -1
    {1, 0, true, true, 5605, 4615}, // queues, 350 ms / velocity start, then listen read: aborts 1/16 node 7 0 rows ok saved ok end 5605 box 4615
    {1, 0, true, true, 5955, 4965}, // queues, 350 ms / store then start, then listen read: aborts 1/17 node 7 0 rows ok saved ok end 5955 box 4965
    {7, 0, true, true, 4595, -1}, // drops, 350 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4595 box -1
    {6, 0, true, true, 4710, 720}, // drops, 350 ms / position start: aborts 6/11 node 7 0 rows ok saved ok end 4710 box 720
    {0, 0, true, true, 360, -1}, // drops, 350 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 360 box -1
    {0, 0, true, true, 1080, 1080}, // drops, 350 ms / listen read: aborts 0/6 node 7 0 rows ok saved ok end 1080 box 1080
    {1, 0, true, true, 960, -1}, // drops, 350 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 960 box -1
    {8, 0, true, true, 5195, -1}, // drops, 350 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5195 box -1
    {7, 0, true, true, 5870, 5870}, // drops, 350 ms / velocity start, then listen read: aborts 7/15 node 7 0 rows ok saved ok end 5870 box 5870
    {8, 0, true, true, 6475, 6475}, // drops, 350 ms / store then start, then listen read: aborts 8/16 node 7 0 rows ok saved ok end 6475 box 6475
    {0, 0, true, true, 3130, -1}, // queues, 390 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 3130 box -1
    {1, 0, false, true, 4690, 1180}, // queues, 390 ms / position start: aborts 1/12 node 7 0 rows WRONG saved ok end 4690 box 1180
    {0, 0, true, true, 400, -1}, // queues, 390 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 400 box -1
    {1, 0, true, true, 3130, 1980}, // queues, 390 ms / listen read: aborts 1/8 node 7 0 rows ok saved ok end 3130 box 1980
    {0, 0, true, true, 785, -1}, // queues, 390 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 785 box -1
    {0, 0, true, true, 3515, -1}, // queues, 390 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 3515 box -1
    {1, 0, true, true, 6245, 5095}, // queues, 390 ms / velocity start, then listen read: aborts 1/16 node 7 0 rows ok saved ok end 6245 box 5095
    {1, 0, true, true, 6635, 5485}, // queues, 390 ms / store then start, then listen read: aborts 1/17 node 7 0 rows ok saved ok end 6635 box 5485
    {7, 0, true, true, 4635, -1}, // drops, 390 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4635 box -1
    {6, 0, true, true, 4830, 800}, // drops, 390 ms / position start: aborts 6/11 node 7 0 rows ok saved ok end 4830 box 800
    {0, 0, true, true, 400, -1}, // drops, 390 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 400 box -1
    {0, 0, true, true, 1200, 1200}, // drops, 390 ms / listen read: aborts 0/6 node 7 0 rows ok saved ok end 1200 box 1200
    {1, 0, true, true, 1000, -1}, // drops, 390 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 1000 box -1
    {8, 0, true, true, 5235, -1}, // drops, 390 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5235 box -1
    {7, 0, true, true, 6030, 6030}, // drops, 390 ms / velocity start, then listen read: aborts 7/15 node 7 0 rows ok saved ok end 6030 box 6030
    {8, 0, true, true, 6635, 6635}, // drops, 390 ms / store then start, then listen read: aborts 8/16 node 7 0 rows ok saved ok end 6635 box 6635
    {0, 0, true, true, 3450, -1}, // queues, 430 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 3450 box -1
    {1, 0, true, true, 2590, 1075}, // queues, 430 ms / position start: aborts 1/6 node 7 0 rows ok saved ok end 2590 box 1075
    {0, 0, true, true, 440, -1}, // queues, 430 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 440 box -1
    {1, 0, true, true, 2590, 1075}, // queues, 430 ms / listen read: aborts 1/6 node 7 0 rows ok saved ok end 2590 box 1075
    {0, 0, true, true, 865, -1}, // queues, 430 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 865 box -1
    {0, 0, true, true, 3875, -1}, // queues, 430 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 3875 box -1
    {1, 0, true, true, 6025, 4510}, // queues, 430 ms / velocity start, then listen read: aborts 1/14 node 7 0 rows ok saved ok end 6025 box 4510
    {1, 0, true, true, 6455, 4940}, // queues, 430 ms / store then start, then listen read: aborts 1/15 node 7 0 rows ok saved ok end 6455 box 4940
    {7, 0, true, true, 4675, -1}, // drops, 430 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4675 box -1
    {6, 0, true, true, 4950, 880}, // drops, 430 ms / position start: aborts 6/13 node 7 0 rows ok saved ok end 4950 box 880
    {0, 0, true, true, 440, -1}, // drops, 430 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 440 box -1
    {0, 0, true, true, 1320, 1320}, // drops, 430 ms / listen read: aborts 0/9 node 7 0 rows ok saved ok end 1320 box 1320
    {1, 0, true, true, 1040, -1}, // drops, 430 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 1040 box -1
    {8, 0, true, true, 5275, -1}, // drops, 430 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5275 box -1
    {8, 0, true, true, 5310, 5285}, // drops, 430 ms / velocity start, then listen read: aborts 8/11 node 7 0 rows ok saved ok end 5310 box 5285
    {9, 0, true, true, 5915, 5890}, // drops, 430 ms / store then start, then listen read: aborts 9/12 node 7 0 rows ok saved ok end 5915 box 5890
    {0, 0, true, true, 3770, -1}, // queues, 470 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 3770 box -1
    {1, 0, true, true, 2830, 1155}, // queues, 470 ms / position start: aborts 1/6 node 7 0 rows ok saved ok end 2830 box 1155
    {0, 0, true, true, 480, -1}, // queues, 470 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 480 box -1
    {1, 0, true, true, 2830, 1155}, // queues, 470 ms / listen read: aborts 1/6 node 7 0 rows ok saved ok end 2830 box 1155
    {0, 0, true, true, 945, -1}, // queues, 470 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 945 box -1
    {0, 0, true, true, 4235, -1}, // queues, 470 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 4235 box -1
    {1, 0, true, true, 6585, 4910}, // queues, 470 ms / velocity start, then listen read: aborts 1/14 node 7 0 rows ok saved ok end 6585 box 4910
    {1, 0, true, true, 7055, 5380}, // queues, 470 ms / store then start, then listen read: aborts 1/15 node 7 0 rows ok saved ok end 7055 box 5380
    {7, 0, true, true, 4715, -1}, // drops, 470 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4715 box -1
    {6, 0, true, true, 5070, 960}, // drops, 470 ms / position start: aborts 6/13 node 7 0 rows ok saved ok end 5070 box 960
    {0, 0, true, true, 480, -1}, // drops, 470 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 480 box -1
    {0, 0, true, true, 1440, 1440}, // drops, 470 ms / listen read: aborts 0/9 node 7 0 rows ok saved ok end 1440 box 1440
    {1, 0, true, true, 1080, -1}, // drops, 470 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 1080 box -1
    {8, 0, true, true, 5315, -1}, // drops, 470 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5315 box -1
    {8, 0, true, true, 5390, 5325}, // drops, 470 ms / velocity start, then listen read: aborts 8/11 node 7 0 rows ok saved ok end 5390 box 5325
    {9, 0, true, true, 5995, 5930}, // drops, 470 ms / store then start, then listen read: aborts 9/12 node 7 0 rows ok saved ok end 5995 box 5930
    {0, 0, true, true, 4090, -1}, // queues, 510 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 4090 box -1
    {1, 0, true, true, 3070, 1140}, // queues, 510 ms / position start: aborts 1/6 node 7 0 rows ok saved ok end 3070 box 1140
    {0, 0, true, true, 520, -1}, // queues, 510 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 520 box -1
    {1, 0, true, true, 3070, 1140}, // queues, 510 ms / listen read: aborts 1/6 node 7 0 rows ok saved ok end 3070 box 1140
    {0, 0, true, true, 1025, -1}, // queues, 510 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 1025 box -1
    {0, 0, true, true, 4595, -1}, // queues, 510 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 4595 box -1
    {1, 0, true, true, 7145, 5215}, // queues, 510 ms / velocity start, then listen read: aborts 1/14 node 7 0 rows ok saved ok end 7145 box 5215
    {1, 0, true, true, 7655, 5725}, // queues, 510 ms / store then start, then listen read: aborts 1/15 node 7 0 rows ok saved ok end 7655 box 5725
    {7, 0, true, true, 4755, -1}, // drops, 510 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4755 box -1
    {6, 0, true, true, 5190, 1040}, // drops, 510 ms / position start: aborts 6/13 node 7 0 rows ok saved ok end 5190 box 1040
    {0, 0, true, true, 520, -1}, // drops, 510 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 520 box -1
    {0, 0, true, true, 1560, 1560}, // drops, 510 ms / listen read: aborts 0/9 node 7 0 rows ok saved ok end 1560 box 1560
    {1, 0, true, true, 1120, -1}, // drops, 510 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 1120 box -1
    {8, 0, true, true, 5355, -1}, // drops, 510 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5355 box -1
    {8, 0, true, true, 5470, 5365}, // drops, 510 ms / velocity start, then listen read: aborts 8/11 node 7 0 rows ok saved ok end 5470 box 5365
    {9, 0, true, true, 6075, 5970}, // drops, 510 ms / store then start, then listen read: aborts 9/12 node 7 0 rows ok saved ok end 6075 box 5970
    {0, 0, true, true, 4410, -1}, // queues, 550 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 4410 box -1
    {1, 0, true, true, 3310, 1180}, // queues, 550 ms / position start: aborts 1/6 node 7 0 rows ok saved ok end 3310 box 1180
    {0, 0, true, true, 560, -1}, // queues, 550 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 560 box -1
    {1, 0, true, true, 3310, 1180}, // queues, 550 ms / listen read: aborts 1/6 node 7 0 rows ok saved ok end 3310 box 1180
    {0, 0, true, true, 1105, -1}, // queues, 550 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 1105 box -1
    {0, 0, true, true, 4955, -1}, // queues, 550 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 4955 box -1
    {1, 0, true, true, 7705, 5575}, // queues, 550 ms / velocity start, then listen read: aborts 1/14 node 7 0 rows ok saved ok end 7705 box 5575
    {1, 0, true, true, 8255, 6125}, // queues, 550 ms / store then start, then listen read: aborts 1/15 node 7 0 rows ok saved ok end 8255 box 6125
    {7, 0, true, true, 4795, -1}, // drops, 550 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4795 box -1
    {6, 0, true, true, 5310, 1120}, // drops, 550 ms / position start: aborts 6/13 node 7 0 rows ok saved ok end 5310 box 1120
    {0, 0, true, true, 560, -1}, // drops, 550 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 560 box -1
    {0, 0, true, true, 1680, 1680}, // drops, 550 ms / listen read: aborts 0/9 node 7 0 rows ok saved ok end 1680 box 1680
    {1, 0, true, true, 1160, -1}, // drops, 550 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 1160 box -1
    {8, 0, true, true, 5395, -1}, // drops, 550 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5395 box -1
    {8, 0, true, true, 5550, 5405}, // drops, 550 ms / velocity start, then listen read: aborts 8/11 node 7 0 rows ok saved ok end 5550 box 5405
    {9, 0, true, true, 6155, 6010}, // drops, 550 ms / store then start, then listen read: aborts 9/12 node 7 0 rows ok saved ok end 6155 box 6010
    {0, 0, true, true, 4730, -1}, // queues, 590 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 4730 box -1
    {1, 0, true, true, 3550, 1220}, // queues, 590 ms / position start: aborts 1/6 node 7 0 rows ok saved ok end 3550 box 1220
    {0, 0, true, true, 600, -1}, // queues, 590 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 600 box -1
    {1, 0, true, true, 3550, 1220}, // queues, 590 ms / listen read: aborts 1/6 node 7 0 rows ok saved ok end 3550 box 1220
    {0, 0, true, true, 1185, -1}, // queues, 590 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 1185 box -1
    {0, 0, true, true, 5315, -1}, // queues, 590 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 5315 box -1
    {1, 0, true, true, 8265, 5935}, // queues, 590 ms / velocity start, then listen read: aborts 1/14 node 7 0 rows ok saved ok end 8265 box 5935
    {1, 0, true, true, 8855, 6525}, // queues, 590 ms / store then start, then listen read: aborts 1/15 node 7 0 rows ok saved ok end 8855 box 6525
    {7, 0, true, true, 4835, -1}, // drops, 590 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4835 box -1
    {6, 0, true, true, 5430, 1200}, // drops, 590 ms / position start: aborts 6/13 node 7 0 rows ok saved ok end 5430 box 1200
    {0, 0, true, true, 600, -1}, // drops, 590 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 600 box -1
    {0, 0, true, true, 1800, 1800}, // drops, 590 ms / listen read: aborts 0/9 node 7 0 rows ok saved ok end 1800 box 1800
    {1, 0, true, true, 1200, -1}, // drops, 590 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 1200 box -1
    {8, 0, true, true, 5435, -1}, // drops, 590 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5435 box -1
    {8, 0, true, true, 5630, 5445}, // drops, 590 ms / velocity start, then listen read: aborts 8/11 node 7 0 rows ok saved ok end 5630 box 5445
    {9, 0, true, true, 6235, 6050}, // drops, 590 ms / store then start, then listen read: aborts 9/12 node 7 0 rows ok saved ok end 6235 box 6050
};

// e97bf8f.
const Golden kE97bf8f[] = {
    {0, 0, true, true, 55, -1}, // at once / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 75, 30}, // at once / position start: aborts 0/9 node 7 0 rows ok saved ok end 75 box 30
    {0, 0, true, true, 55, -1}, // at once / stop: aborts 0/1 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 55, 45}, // at once / listen read: aborts 0/3 node 7 0 rows ok saved ok end 55 box 45
    {0, 0, true, true, 55, -1}, // at once / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 155, -1}, // at once / store then start: aborts 0/9 node 7 0 rows ok saved ok end 155 box -1
    {0, 0, true, true, 80, 80}, // at once / velocity start, then listen read: aborts 0/11 node 7 0 rows ok saved ok end 80 box 80
    {0, 0, true, true, 180, 180}, // at once / store then start, then listen read: aborts 0/12 node 7 0 rows ok saved ok end 180 box 180
    {0, 0, true, true, 2610, -1}, // 50-600 ms per answer / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 2610 box -1
    {0, 0, true, true, 3225, 260}, // 50-600 ms per answer / position start: aborts 0/9 node 7 0 rows ok saved ok end 3225 box 260
    {0, 0, true, true, 60, -1}, // 50-600 ms per answer / stop: aborts 0/1 node 7 0 rows ok saved ok end 60 box -1
    {0, 0, true, true, 1060, 595}, // 50-600 ms per answer / listen read: aborts 0/4 node 7 0 rows ok saved ok end 1060 box 595
    {0, 0, true, true, 245, -1}, // 50-600 ms per answer / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 245 box -1
    {0, 0, true, true, 3255, -1}, // 50-600 ms per answer / store then start: aborts 0/9 node 7 0 rows ok saved ok end 3255 box -1
    {1, 0, true, true, 4935, 4115}, // 50-600 ms per answer / velocity start, then listen read: aborts 1/14 node 7 0 rows ok saved ok end 4935 box 4115
    {1, 0, true, true, 5310, 4425}, // 50-600 ms per answer / store then start, then listen read: aborts 1/15 node 7 0 rows ok saved ok end 5310 box 4425
    {1, 0, true, true, 1050, -1}, // one slow answer / velocity start: aborts 1/8 node 7 0 rows ok saved ok end 1050 box -1
    {1, 0, false, true, 1090, 60}, // one slow answer / position start: aborts 1/9 node 7 0 rows WRONG saved ok end 1090 box 60
    {0, 0, true, true, 55, -1}, // one slow answer / stop: aborts 0/1 node 7 0 rows ok saved ok end 55 box -1
    {1, 0, true, true, 1010, 680}, // one slow answer / listen read: aborts 1/5 node 7 0 rows ok saved ok end 1010 box 680
    {0, 0, true, true, 55, -1}, // one slow answer / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 55 box -1
    {1, 0, true, true, 1150, -1}, // one slow answer / store then start: aborts 1/9 node 7 0 rows ok saved ok end 1150 box -1
    {1, 0, true, true, 1125, 1125}, // one slow answer / velocity start, then listen read: aborts 1/11 node 7 0 rows ok saved ok end 1125 box 1125
    {1, 0, true, true, 1225, 1225}, // one slow answer / store then start, then listen read: aborts 1/12 node 7 0 rows ok saved ok end 1225 box 1225
    {0, 0, true, true, 170, -1}, // store of 5 s / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 170 box -1
    {0, 0, true, true, 210, 60}, // store of 5 s / position start: aborts 0/9 node 7 0 rows ok saved ok end 210 box 60
    {0, 0, true, true, 55, -1}, // store of 5 s / stop: aborts 0/1 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 90, 90}, // store of 5 s / listen read: aborts 0/3 node 7 0 rows ok saved ok end 90 box 90
    {0, 0, true, true, 55, -1}, // store of 5 s / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 5165, -1}, // store of 5 s / store then start: aborts 0/9 node 7 0 rows ok saved ok end 5165 box -1
    {0, 0, true, true, 245, 245}, // store of 5 s / velocity start, then listen read: aborts 0/11 node 7 0 rows ok saved ok end 245 box 245
    {0, 0, true, true, 5245, 5245}, // store of 5 s / store then start, then listen read: aborts 0/12 node 7 0 rows ok saved ok end 5245 box 5245
    {8, 0, true, true, 4845, -1}, // absent / velocity start: aborts 8/8 node 7 0 rows ok saved ok end 4845 box -1
    {1, 0, true, true, 620, 620}, // absent / position start: aborts 1/3 node 7 0 rows ok saved ok end 620 box 620
    {1, 0, true, true, 610, -1}, // absent / stop: aborts 1/1 node 7 0 rows ok saved ok end 610 box -1
    {1, 0, true, true, 620, 620}, // absent / listen read: aborts 1/3 node 7 0 rows ok saved ok end 620 box 620
    {2, 0, true, true, 1215, -1}, // absent / panel read and write: aborts 2/2 node 7 0 rows ok saved ok end 1215 box -1
    {9, 0, true, true, 9850, -1}, // absent / store then start: aborts 9/9 node 7 0 rows ok saved ok end 9850 box -1
    {9, 0, true, true, 5455, 5455}, // absent / velocity start, then listen read: aborts 9/11 node 7 0 rows ok saved ok end 5455 box 5455
    {10, 0, true, true, 10465, 10465}, // absent / store then start, then listen read: aborts 10/12 node 7 0 rows ok saved ok end 10465 box 10465
    {8, 0, false, true, 5010, -1}, // absent for one action, then present / velocity start: aborts 8/8 node 7 0 rows WRONG saved ok end 5010 box -1
    {0, 0, true, true, 210, 60}, // absent for one action, then present / position start: aborts 0/9 node 7 0 rows ok saved ok end 210 box 60
    {1, 0, false, true, 635, -1}, // absent for one action, then present / stop: aborts 1/1 node 7 0 rows WRONG saved ok end 635 box -1
    {0, 0, true, true, 90, 90}, // absent for one action, then present / listen read: aborts 0/3 node 7 0 rows ok saved ok end 90 box 90
    {2, 0, false, true, 1255, -1}, // absent for one action, then present / panel read and write: aborts 2/2 node 7 0 rows WRONG saved ok end 1255 box -1
    {9, 0, false, true, 10115, -1}, // absent for one action, then present / store then start: aborts 9/9 node 7 0 rows WRONG saved ok end 10115 box -1
    {8, 0, false, true, 5085, 245}, // absent for one action, then present / velocity start, then listen read: aborts 8/11 node 7 0 rows WRONG saved ok end 5085 box 245
    {9, 0, false, true, 10190, 345}, // absent for one action, then present / store then start, then listen read: aborts 9/12 node 7 0 rows WRONG saved ok end 10190 box 345
    {1, 0, false, true, 755, -1}, // one lost frame / velocity start: aborts 1/8 node 7 0 rows WRONG saved ok end 755 box -1
    {0, 0, true, true, 415, 265}, // one lost frame / position start: aborts 0/10 node 7 0 rows ok saved ok end 415 box 265
    {0, 0, true, true, 55, -1}, // one lost frame / stop: aborts 0/1 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 295, 295}, // one lost frame / listen read: aborts 0/4 node 7 0 rows ok saved ok end 295 box 295
    {1, 0, true, true, 630, -1}, // one lost frame / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 630 box -1
    {1, 0, false, true, 855, -1}, // one lost frame / store then start: aborts 1/9 node 7 0 rows WRONG saved ok end 855 box -1
    {1, 0, true, true, 830, 225}, // one lost frame / velocity start, then listen read: aborts 1/11 node 7 0 rows ok saved ok end 830 box 225
    {1, 0, true, true, 930, 325}, // one lost frame / store then start, then listen read: aborts 1/12 node 7 0 rows ok saved ok end 930 box 325
    {0, 0, false, true, -1, -1}, // another client every 100-600 ms / velocity start: aborts 0/8 node 7 0 rows WRONG saved ok end never box -1
    {0, 0, true, true, 515, 365}, // another client every 100-600 ms / position start: aborts 0/10 node 7 0 rows ok saved ok end 515 box 365
    {0, 0, true, true, -1, -1}, // another client every 100-600 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end never box -1
    {0, 0, true, true, 395, 395}, // another client every 100-600 ms / listen read: aborts 0/4 node 7 0 rows ok saved ok end 395 box 395
    {0, 0, true, true, -1, -1}, // another client every 100-600 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end never box -1
    {0, 0, true, false, -1, -1}, // another client every 100-600 ms / store then start: aborts 0/9 node 7 0 rows ok saved WRONG end never box -1
    {0, 0, true, true, -1, 225}, // another client every 100-600 ms / velocity start, then listen read: aborts 0/11 node 7 0 rows ok saved ok end never box 225
    {0, 0, true, false, -1, 345}, // another client every 100-600 ms / store then start, then listen read: aborts 0/12 node 7 0 rows ok saved WRONG end never box 345
    {0, 0, true, true, 170, -1}, // heartbeats / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 170 box -1
    {0, 0, true, true, 210, 60}, // heartbeats / position start: aborts 0/9 node 7 0 rows ok saved ok end 210 box 60
    {0, 0, true, true, 55, -1}, // heartbeats / stop: aborts 0/1 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 90, 90}, // heartbeats / listen read: aborts 0/3 node 7 0 rows ok saved ok end 90 box 90
    {0, 0, true, true, 55, -1}, // heartbeats / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 270, -1}, // heartbeats / store then start: aborts 0/9 node 7 0 rows ok saved ok end 270 box -1
    {0, 0, true, true, 245, 245}, // heartbeats / velocity start, then listen read: aborts 0/11 node 7 0 rows ok saved ok end 245 box 245
    {0, 0, true, true, 345, 345}, // heartbeats / store then start, then listen read: aborts 0/12 node 7 0 rows ok saved ok end 345 box 345
    {0, 0, true, true, 170, -1}, // bursts / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 170 box -1
    {0, 0, true, true, 255, 85}, // bursts / position start: aborts 0/9 node 7 0 rows ok saved ok end 255 box 85
    {0, 0, true, true, 55, -1}, // bursts / stop: aborts 0/1 node 7 0 rows ok saved ok end 55 box -1
    {0, 0, true, true, 115, 115}, // bursts / listen read: aborts 0/3 node 7 0 rows ok saved ok end 115 box 115
    {0, 0, true, true, 60, -1}, // bursts / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 60 box -1
    {0, 0, true, true, 270, -1}, // bursts / store then start: aborts 0/9 node 7 0 rows ok saved ok end 270 box -1
    {0, 0, true, true, 285, 285}, // bursts / velocity start, then listen read: aborts 0/11 node 7 0 rows ok saved ok end 285 box 285
    {0, 0, true, true, 385, 385}, // bursts / store then start, then listen read: aborts 0/12 node 7 0 rows ok saved ok end 385 box 385
    {0, 1, true, true, 610, -1}, // two nodes on one channel, one absent / velocity start: aborts 0/9 node 7 1 rows ok saved ok end 610 box -1
    {0, 1, true, true, 610, 65}, // two nodes on one channel, one absent / position start: aborts 0/10 node 7 1 rows ok saved ok end 610 box 65
    {0, 1, true, true, 610, -1}, // two nodes on one channel, one absent / stop: aborts 0/2 node 7 1 rows ok saved ok end 610 box -1
    {0, 1, true, true, 610, 95}, // two nodes on one channel, one absent / listen read: aborts 0/4 node 7 1 rows ok saved ok end 610 box 95
    {0, 1, true, true, 610, -1}, // two nodes on one channel, one absent / panel read and write: aborts 0/3 node 7 1 rows ok saved ok end 610 box -1
    {0, 1, true, true, 610, -1}, // two nodes on one channel, one absent / store then start: aborts 0/10 node 7 1 rows ok saved ok end 610 box -1
    {0, 1, true, true, 605, 245}, // two nodes on one channel, one absent / velocity start, then listen read: aborts 0/12 node 7 1 rows ok saved ok end 605 box 245
    {0, 1, true, true, 610, 345}, // two nodes on one channel, one absent / store then start, then listen read: aborts 0/13 node 7 1 rows ok saved ok end 610 box 345
    {0, 0, true, true, 810, -1}, // time-of-day steps / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 810 box -1
    {0, 0, true, true, 930, 220}, // time-of-day steps / position start: aborts 0/9 node 7 0 rows ok saved ok end 930 box 220
    {0, 0, true, true, 110, -1}, // time-of-day steps / stop: aborts 0/1 node 7 0 rows ok saved ok end 110 box -1
    {0, 0, true, true, 330, 330}, // time-of-day steps / listen read: aborts 0/3 node 7 0 rows ok saved ok end 330 box 330
    {0, 0, true, true, 205, -1}, // time-of-day steps / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 205 box -1
    {0, 0, true, true, 910, -1}, // time-of-day steps / store then start: aborts 0/9 node 7 0 rows ok saved ok end 910 box -1
    {0, 0, true, true, 1125, 1125}, // time-of-day steps / velocity start, then listen read: aborts 0/11 node 7 0 rows ok saved ok end 1125 box 1125
    {0, 0, true, true, 1225, 1225}, // time-of-day steps / store then start, then listen read: aborts 0/12 node 7 0 rows ok saved ok end 1225 box 1225
    {0, 0, true, true, 1210, -1}, // queues, 150 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 1210 box -1
    {0, 0, true, true, 1380, 320}, // queues, 150 ms / position start: aborts 0/9 node 7 0 rows ok saved ok end 1380 box 320
    {0, 0, true, true, 160, -1}, // queues, 150 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 160 box -1
    {0, 0, true, true, 480, 480}, // queues, 150 ms / listen read: aborts 0/3 node 7 0 rows ok saved ok end 480 box 480
    {0, 0, true, true, 305, -1}, // queues, 150 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 305 box -1
    {0, 0, true, true, 1355, -1}, // queues, 150 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 1355 box -1
    {0, 0, true, true, 1675, 1675}, // queues, 150 ms / velocity start, then listen read: aborts 0/11 node 7 0 rows ok saved ok end 1675 box 1675
    {0, 0, true, true, 1825, 1825}, // queues, 150 ms / store then start, then listen read: aborts 0/12 node 7 0 rows ok saved ok end 1825 box 1825
    {7, 0, true, true, 4395, -1}, // drops, 150 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4395 box -1
    {6, 0, true, true, 4110, 320}, // drops, 150 ms / position start: aborts 6/9 node 7 0 rows ok saved ok end 4110 box 320
    {0, 0, true, true, 160, -1}, // drops, 150 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 160 box -1
    {0, 0, true, true, 480, 480}, // drops, 150 ms / listen read: aborts 0/3 node 7 0 rows ok saved ok end 480 box 480
    {1, 0, true, true, 760, -1}, // drops, 150 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 760 box -1
    {8, 0, true, true, 4995, -1}, // drops, 150 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 4995 box -1
    {7, 0, true, true, 5070, 5070}, // drops, 150 ms / velocity start, then listen read: aborts 7/12 node 7 0 rows ok saved ok end 5070 box 5070
    {8, 0, true, true, 5675, 5675}, // drops, 150 ms / store then start, then listen read: aborts 8/13 node 7 0 rows ok saved ok end 5675 box 5675
    {0, 0, true, true, 1530, -1}, // queues, 190 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 1530 box -1
    {0, 0, true, true, 1740, 400}, // queues, 190 ms / position start: aborts 0/9 node 7 0 rows ok saved ok end 1740 box 400
    {0, 0, true, true, 200, -1}, // queues, 190 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 200 box -1
    {0, 0, true, true, 600, 600}, // queues, 190 ms / listen read: aborts 0/3 node 7 0 rows ok saved ok end 600 box 600
    {0, 0, true, true, 385, -1}, // queues, 190 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 385 box -1
    {0, 0, true, true, 1715, -1}, // queues, 190 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 1715 box -1
    {0, 0, true, true, 2115, 2115}, // queues, 190 ms / velocity start, then listen read: aborts 0/11 node 7 0 rows ok saved ok end 2115 box 2115
    {0, 0, true, true, 2305, 2305}, // queues, 190 ms / store then start, then listen read: aborts 0/12 node 7 0 rows ok saved ok end 2305 box 2305
    {7, 0, true, true, 4435, -1}, // drops, 190 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4435 box -1
    {6, 0, true, true, 4230, 400}, // drops, 190 ms / position start: aborts 6/9 node 7 0 rows ok saved ok end 4230 box 400
    {0, 0, true, true, 200, -1}, // drops, 190 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 200 box -1
    {0, 0, true, true, 600, 600}, // drops, 190 ms / listen read: aborts 0/3 node 7 0 rows ok saved ok end 600 box 600
    {1, 0, true, true, 800, -1}, // drops, 190 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 800 box -1
    {8, 0, true, true, 5035, -1}, // drops, 190 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5035 box -1
    {7, 0, true, true, 5230, 5230}, // drops, 190 ms / velocity start, then listen read: aborts 7/12 node 7 0 rows ok saved ok end 5230 box 5230
    {8, 0, true, true, 5835, 5835}, // drops, 190 ms / store then start, then listen read: aborts 8/13 node 7 0 rows ok saved ok end 5835 box 5835
    {0, 0, true, true, 1850, -1}, // queues, 230 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 1850 box -1
    {0, 0, true, true, 2770, 700}, // queues, 230 ms / position start: aborts 0/12 node 7 0 rows ok saved ok end 2770 box 700
    {0, 0, true, true, 240, -1}, // queues, 230 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 240 box -1
    {1, 0, true, true, 1850, 1365}, // queues, 230 ms / listen read: aborts 1/8 node 7 0 rows ok saved ok end 1850 box 1365
    {0, 0, true, true, 465, -1}, // queues, 230 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 465 box -1
    {0, 0, true, true, 2075, -1}, // queues, 230 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 2075 box -1
    {1, 0, true, true, 3685, 3200}, // queues, 230 ms / velocity start, then listen read: aborts 1/16 node 7 0 rows ok saved ok end 3685 box 3200
    {1, 0, true, true, 3915, 3430}, // queues, 230 ms / store then start, then listen read: aborts 1/17 node 7 0 rows ok saved ok end 3915 box 3430
    {7, 0, true, true, 4475, -1}, // drops, 230 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4475 box -1
    {6, 0, true, true, 4350, 480}, // drops, 230 ms / position start: aborts 6/11 node 7 0 rows ok saved ok end 4350 box 480
    {0, 0, true, true, 240, -1}, // drops, 230 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 240 box -1
    {0, 0, true, true, 720, 720}, // drops, 230 ms / listen read: aborts 0/6 node 7 0 rows ok saved ok end 720 box 720
    {1, 0, true, true, 840, -1}, // drops, 230 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 840 box -1
    {8, 0, true, true, 5075, -1}, // drops, 230 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5075 box -1
    {7, 0, true, true, 5390, 5390}, // drops, 230 ms / velocity start, then listen read: aborts 7/15 node 7 0 rows ok saved ok end 5390 box 5390
    {8, 0, true, true, 5995, 5995}, // drops, 230 ms / store then start, then listen read: aborts 8/16 node 7 0 rows ok saved ok end 5995 box 5995
    {0, 0, true, true, 2170, -1}, // queues, 270 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 2170 box -1
    {0, 0, true, true, 3250, 820}, // queues, 270 ms / position start: aborts 0/12 node 7 0 rows ok saved ok end 3250 box 820
    {0, 0, true, true, 280, -1}, // queues, 270 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 280 box -1
    {1, 0, true, true, 2170, 1565}, // queues, 270 ms / listen read: aborts 1/8 node 7 0 rows ok saved ok end 2170 box 1565
    {0, 0, true, true, 545, -1}, // queues, 270 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 545 box -1
    {0, 0, true, true, 2435, -1}, // queues, 270 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 2435 box -1
    {1, 0, true, true, 4325, 3720}, // queues, 270 ms / velocity start, then listen read: aborts 1/16 node 7 0 rows ok saved ok end 4325 box 3720
    {1, 0, true, true, 4595, 3990}, // queues, 270 ms / store then start, then listen read: aborts 1/17 node 7 0 rows ok saved ok end 4595 box 3990
    {7, 0, true, true, 4515, -1}, // drops, 270 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4515 box -1
    {6, 0, true, true, 4470, 560}, // drops, 270 ms / position start: aborts 6/11 node 7 0 rows ok saved ok end 4470 box 560
    {0, 0, true, true, 280, -1}, // drops, 270 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 280 box -1
    {0, 0, true, true, 840, 840}, // drops, 270 ms / listen read: aborts 0/6 node 7 0 rows ok saved ok end 840 box 840
    {1, 0, true, true, 880, -1}, // drops, 270 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 880 box -1
    {8, 0, true, true, 5115, -1}, // drops, 270 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5115 box -1
    {7, 0, true, true, 5550, 5550}, // drops, 270 ms / velocity start, then listen read: aborts 7/15 node 7 0 rows ok saved ok end 5550 box 5550
    {8, 0, true, true, 6155, 6155}, // drops, 270 ms / store then start, then listen read: aborts 8/16 node 7 0 rows ok saved ok end 6155 box 6155
    {0, 0, true, true, 2490, -1}, // queues, 310 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 2490 box -1
    {0, 0, true, true, 3730, 940}, // queues, 310 ms / position start: aborts 0/12 node 7 0 rows ok saved ok end 3730 box 940
    {0, 0, true, true, 320, -1}, // queues, 310 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 320 box -1
    {1, 0, true, true, 2490, 1765}, // queues, 310 ms / listen read: aborts 1/8 node 7 0 rows ok saved ok end 2490 box 1765
    {0, 0, true, true, 625, -1}, // queues, 310 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 625 box -1
    {0, 0, true, true, 2795, -1}, // queues, 310 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 2795 box -1
    {1, 0, true, true, 4965, 4240}, // queues, 310 ms / velocity start, then listen read: aborts 1/16 node 7 0 rows ok saved ok end 4965 box 4240
    {1, 0, true, true, 5275, 4550}, // queues, 310 ms / store then start, then listen read: aborts 1/17 node 7 0 rows ok saved ok end 5275 box 4550
    {7, 0, true, true, 4555, -1}, // drops, 310 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4555 box -1
    {6, 0, true, true, 4590, 640}, // drops, 310 ms / position start: aborts 6/11 node 7 0 rows ok saved ok end 4590 box 640
    {0, 0, true, true, 320, -1}, // drops, 310 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 320 box -1
    {0, 0, true, true, 960, 960}, // drops, 310 ms / listen read: aborts 0/6 node 7 0 rows ok saved ok end 960 box 960
    {1, 0, true, true, 920, -1}, // drops, 310 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 920 box -1
    {8, 0, true, true, 5155, -1}, // drops, 310 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5155 box -1
    {7, 0, true, true, 5710, 5710}, // drops, 310 ms / velocity start, then listen read: aborts 7/15 node 7 0 rows ok saved ok end 5710 box 5710
    {8, 0, true, true, 6315, 6315}, // drops, 310 ms / store then start, then listen read: aborts 8/16 node 7 0 rows ok saved ok end 6315 box 6315
    {0, 0, true, true, 2810, -1}, // queues, 350 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 2810 box -1
    {0, 0, true, true, 4210, 1060}, // queues, 350 ms / position start: aborts 0/12 node 7 0 rows ok saved ok end 4210 box 1060
    {0, 0, true, true, 360, -1}, // queues, 350 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 360 box -1
    {1, 0, true, true, 2810, 1965}, // queues, 350 ms / listen read: aborts 1/8 node 7 0 rows ok saved ok end 2810 box 1965
    {0, 0, true, true, 705, -1}, // queues, 350 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 705 box -1
    {0, 0, true, true, 3155, -1}, // queues, 350 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 3155 box -1
    {1, 0, true, true, 5605, 4760}, // queues, 350 ms / velocity start, then listen read: aborts 1/16 node 7 0 rows ok saved ok end 5605 box 4760
    {1, 0, true, true, 5955, 5110}, // queues, 350 ms / store then start, then listen read: aborts 1/17 node 7 0 rows ok saved ok end 5955 box 5110
    {7, 0, true, true, 4595, -1}, // drops, 350 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4595 box -1
    {6, 0, true, true, 4710, 720}, // drops, 350 ms / position start: aborts 6/11 node 7 0 rows ok saved ok end 4710 box 720
    {0, 0, true, true, 360, -1}, // drops, 350 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 360 box -1
    {0, 0, true, true, 1080, 1080}, // drops, 350 ms / listen read: aborts 0/6 node 7 0 rows ok saved ok end 1080 box 1080
    {1, 0, true, true, 960, -1}, // drops, 350 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 960 box -1
    {8, 0, true, true, 5195, -1}, // drops, 350 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5195 box -1
    {7, 0, true, true, 5870, 5870}, // drops, 350 ms / velocity start, then listen read: aborts 7/15 node 7 0 rows ok saved ok end 5870 box 5870
    {8, 0, true, true, 6475, 6475}, // drops, 350 ms / store then start, then listen read: aborts 8/16 node 7 0 rows ok saved ok end 6475 box 6475
    {0, 0, true, true, 3130, -1}, // queues, 390 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 3130 box -1
    {0, 0, true, true, 4690, 1180}, // queues, 390 ms / position start: aborts 0/12 node 7 0 rows ok saved ok end 4690 box 1180
    {0, 0, true, true, 400, -1}, // queues, 390 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 400 box -1
    {1, 0, true, true, 3130, 2165}, // queues, 390 ms / listen read: aborts 1/8 node 7 0 rows ok saved ok end 3130 box 2165
    {0, 0, true, true, 785, -1}, // queues, 390 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 785 box -1
    {0, 0, true, true, 3515, -1}, // queues, 390 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 3515 box -1
    {1, 0, true, true, 6245, 5280}, // queues, 390 ms / velocity start, then listen read: aborts 1/16 node 7 0 rows ok saved ok end 6245 box 5280
    {1, 0, true, true, 6635, 5670}, // queues, 390 ms / store then start, then listen read: aborts 1/17 node 7 0 rows ok saved ok end 6635 box 5670
    {7, 0, true, true, 4635, -1}, // drops, 390 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4635 box -1
    {6, 0, true, true, 4830, 800}, // drops, 390 ms / position start: aborts 6/11 node 7 0 rows ok saved ok end 4830 box 800
    {0, 0, true, true, 400, -1}, // drops, 390 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 400 box -1
    {0, 0, true, true, 1200, 1200}, // drops, 390 ms / listen read: aborts 0/6 node 7 0 rows ok saved ok end 1200 box 1200
    {1, 0, true, true, 1000, -1}, // drops, 390 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 1000 box -1
    {8, 0, true, true, 5235, -1}, // drops, 390 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5235 box -1
    {7, 0, true, true, 6030, 6030}, // drops, 390 ms / velocity start, then listen read: aborts 7/15 node 7 0 rows ok saved ok end 6030 box 6030
    {8, 0, true, true, 6635, 6635}, // drops, 390 ms / store then start, then listen read: aborts 8/16 node 7 0 rows ok saved ok end 6635 box 6635
    {0, 0, true, true, 3450, -1}, // queues, 430 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 3450 box -1
    {1, 0, true, true, 2590, 1075}, // queues, 430 ms / position start: aborts 1/6 node 7 0 rows ok saved ok end 2590 box 1075
    {0, 0, true, true, 440, -1}, // queues, 430 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 440 box -1
    {1, 0, true, true, 2590, 1075}, // queues, 430 ms / listen read: aborts 1/6 node 7 0 rows ok saved ok end 2590 box 1075
    {0, 0, true, true, 865, -1}, // queues, 430 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 865 box -1
    {0, 0, true, true, 3875, -1}, // queues, 430 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 3875 box -1
    {1, 0, true, true, 6025, 4510}, // queues, 430 ms / velocity start, then listen read: aborts 1/14 node 7 0 rows ok saved ok end 6025 box 4510
    {1, 0, true, true, 6455, 4940}, // queues, 430 ms / store then start, then listen read: aborts 1/15 node 7 0 rows ok saved ok end 6455 box 4940
    {7, 0, true, true, 4675, -1}, // drops, 430 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4675 box -1
    {6, 0, true, true, 4950, 880}, // drops, 430 ms / position start: aborts 6/13 node 7 0 rows ok saved ok end 4950 box 880
    {0, 0, true, true, 440, -1}, // drops, 430 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 440 box -1
    {0, 0, true, true, 1320, 1320}, // drops, 430 ms / listen read: aborts 0/9 node 7 0 rows ok saved ok end 1320 box 1320
    {1, 0, true, true, 1040, -1}, // drops, 430 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 1040 box -1
    {8, 0, true, true, 5275, -1}, // drops, 430 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5275 box -1
    {8, 0, true, true, 5310, 5285}, // drops, 430 ms / velocity start, then listen read: aborts 8/11 node 7 0 rows ok saved ok end 5310 box 5285
    {9, 0, true, true, 5915, 5890}, // drops, 430 ms / store then start, then listen read: aborts 9/12 node 7 0 rows ok saved ok end 5915 box 5890
    {0, 0, true, true, 3770, -1}, // queues, 470 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 3770 box -1
    {1, 0, true, true, 2830, 1155}, // queues, 470 ms / position start: aborts 1/6 node 7 0 rows ok saved ok end 2830 box 1155
    {0, 0, true, true, 480, -1}, // queues, 470 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 480 box -1
    {1, 0, true, true, 2830, 1155}, // queues, 470 ms / listen read: aborts 1/6 node 7 0 rows ok saved ok end 2830 box 1155
    {0, 0, true, true, 945, -1}, // queues, 470 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 945 box -1
    {0, 0, true, true, 4235, -1}, // queues, 470 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 4235 box -1
    {1, 0, true, true, 6585, 4910}, // queues, 470 ms / velocity start, then listen read: aborts 1/14 node 7 0 rows ok saved ok end 6585 box 4910
    {1, 0, true, true, 7055, 5380}, // queues, 470 ms / store then start, then listen read: aborts 1/15 node 7 0 rows ok saved ok end 7055 box 5380
    {7, 0, true, true, 4715, -1}, // drops, 470 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4715 box -1
    {6, 0, true, true, 5070, 960}, // drops, 470 ms / position start: aborts 6/13 node 7 0 rows ok saved ok end 5070 box 960
    {0, 0, true, true, 480, -1}, // drops, 470 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 480 box -1
    {0, 0, true, true, 1440, 1440}, // drops, 470 ms / listen read: aborts 0/9 node 7 0 rows ok saved ok end 1440 box 1440
    {1, 0, true, true, 1080, -1}, // drops, 470 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 1080 box -1
    {8, 0, true, true, 5315, -1}, // drops, 470 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5315 box -1
    {8, 0, true, true, 5390, 5325}, // drops, 470 ms / velocity start, then listen read: aborts 8/11 node 7 0 rows ok saved ok end 5390 box 5325
    {9, 0, true, true, 5995, 5930}, // drops, 470 ms / store then start, then listen read: aborts 9/12 node 7 0 rows ok saved ok end 5995 box 5930
    {0, 0, true, true, 4090, -1}, // queues, 510 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 4090 box -1
    {1, 0, true, true, 3070, 1235}, // queues, 510 ms / position start: aborts 1/6 node 7 0 rows ok saved ok end 3070 box 1235
    {0, 0, true, true, 520, -1}, // queues, 510 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 520 box -1
    {1, 0, true, true, 3070, 1235}, // queues, 510 ms / listen read: aborts 1/6 node 7 0 rows ok saved ok end 3070 box 1235
    {0, 0, true, true, 1025, -1}, // queues, 510 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 1025 box -1
    {0, 0, true, true, 4595, -1}, // queues, 510 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 4595 box -1
    {1, 0, true, true, 7145, 5310}, // queues, 510 ms / velocity start, then listen read: aborts 1/14 node 7 0 rows ok saved ok end 7145 box 5310
    {1, 0, true, true, 7655, 5820}, // queues, 510 ms / store then start, then listen read: aborts 1/15 node 7 0 rows ok saved ok end 7655 box 5820
    {7, 0, true, true, 4755, -1}, // drops, 510 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4755 box -1
    {6, 0, true, true, 5190, 1040}, // drops, 510 ms / position start: aborts 6/13 node 7 0 rows ok saved ok end 5190 box 1040
    {0, 0, true, true, 520, -1}, // drops, 510 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 520 box -1
    {0, 0, true, true, 1560, 1560}, // drops, 510 ms / listen read: aborts 0/9 node 7 0 rows ok saved ok end 1560 box 1560
    {1, 0, true, true, 1120, -1}, // drops, 510 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 1120 box -1
    {8, 0, true, true, 5355, -1}, // drops, 510 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5355 box -1
    {8, 0, true, true, 5470, 5365}, // drops, 510 ms / velocity start, then listen read: aborts 8/11 node 7 0 rows ok saved ok end 5470 box 5365
    {9, 0, true, true, 6075, 5970}, // drops, 510 ms / store then start, then listen read: aborts 9/12 node 7 0 rows ok saved ok end 6075 box 5970
    {0, 0, true, true, 4410, -1}, // queues, 550 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 4410 box -1
    {1, 0, true, true, 3310, 1315}, // queues, 550 ms / position start: aborts 1/6 node 7 0 rows ok saved ok end 3310 box 1315
    {0, 0, true, true, 560, -1}, // queues, 550 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 560 box -1
    {1, 0, true, true, 3310, 1315}, // queues, 550 ms / listen read: aborts 1/6 node 7 0 rows ok saved ok end 3310 box 1315
    {0, 0, true, true, 1105, -1}, // queues, 550 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 1105 box -1
    {0, 0, true, true, 4955, -1}, // queues, 550 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 4955 box -1
    {1, 0, true, true, 7705, 5710}, // queues, 550 ms / velocity start, then listen read: aborts 1/14 node 7 0 rows ok saved ok end 7705 box 5710
    {1, 0, true, true, 8255, 6260}, // queues, 550 ms / store then start, then listen read: aborts 1/15 node 7 0 rows ok saved ok end 8255 box 6260
    {7, 0, true, true, 4795, -1}, // drops, 550 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4795 box -1
    {6, 0, true, true, 5310, 1120}, // drops, 550 ms / position start: aborts 6/13 node 7 0 rows ok saved ok end 5310 box 1120
    {0, 0, true, true, 560, -1}, // drops, 550 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 560 box -1
    {0, 0, true, true, 1680, 1680}, // drops, 550 ms / listen read: aborts 0/9 node 7 0 rows ok saved ok end 1680 box 1680
    {1, 0, true, true, 1160, -1}, // drops, 550 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 1160 box -1
    {8, 0, true, true, 5395, -1}, // drops, 550 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5395 box -1
    {8, 0, true, true, 5550, 5405}, // drops, 550 ms / velocity start, then listen read: aborts 8/11 node 7 0 rows ok saved ok end 5550 box 5405
    {9, 0, true, true, 6155, 6010}, // drops, 550 ms / store then start, then listen read: aborts 9/12 node 7 0 rows ok saved ok end 6155 box 6010
    {0, 0, true, true, 4730, -1}, // queues, 590 ms / velocity start: aborts 0/8 node 7 0 rows ok saved ok end 4730 box -1
    {1, 0, true, true, 3550, 1395}, // queues, 590 ms / position start: aborts 1/6 node 7 0 rows ok saved ok end 3550 box 1395
    {0, 0, true, true, 600, -1}, // queues, 590 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 600 box -1
    {1, 0, true, true, 3550, 1395}, // queues, 590 ms / listen read: aborts 1/6 node 7 0 rows ok saved ok end 3550 box 1395
    {0, 0, true, true, 1185, -1}, // queues, 590 ms / panel read and write: aborts 0/2 node 7 0 rows ok saved ok end 1185 box -1
    {0, 0, true, true, 5315, -1}, // queues, 590 ms / store then start: aborts 0/9 node 7 0 rows ok saved ok end 5315 box -1
    {1, 0, true, true, 8265, 6110}, // queues, 590 ms / velocity start, then listen read: aborts 1/14 node 7 0 rows ok saved ok end 8265 box 6110
    {1, 0, true, true, 8855, 6700}, // queues, 590 ms / store then start, then listen read: aborts 1/15 node 7 0 rows ok saved ok end 8855 box 6700
    {7, 0, true, true, 4835, -1}, // drops, 590 ms / velocity start: aborts 7/8 node 7 0 rows ok saved ok end 4835 box -1
    {6, 0, true, true, 5430, 1200}, // drops, 590 ms / position start: aborts 6/13 node 7 0 rows ok saved ok end 5430 box 1200
    {0, 0, true, true, 600, -1}, // drops, 590 ms / stop: aborts 0/1 node 7 0 rows ok saved ok end 600 box -1
    {0, 0, true, true, 1800, 1800}, // drops, 590 ms / listen read: aborts 0/9 node 7 0 rows ok saved ok end 1800 box 1800
    {1, 0, true, true, 1200, -1}, // drops, 590 ms / panel read and write: aborts 1/2 node 7 0 rows ok saved ok end 1200 box -1
    {8, 0, true, true, 5435, -1}, // drops, 590 ms / store then start: aborts 8/9 node 7 0 rows ok saved ok end 5435 box -1
    {8, 0, true, true, 5630, 5445}, // drops, 590 ms / velocity start, then listen read: aborts 8/11 node 7 0 rows ok saved ok end 5630 box 5445
    {9, 0, true, true, 6235, 6050}, // drops, 590 ms / store then start, then listen read: aborts 9/12 node 7 0 rows ok saved ok end 6235 box 6050
};
