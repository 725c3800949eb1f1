// Belts: boxes pushed onto a start piece ride one cell per 0.5 s until they can leave onto floor,
// into the hatch or into a box of their own colour. While a box covers a piece the grid holds the
// box and its record holds the piece. A record is found by its box and removed by its box, so a
// merge on the belt never takes the record of the box it merged into.
#include "game/play/GameScene.h"

#include "kiln/scene/actions/ActionInstant.h"
#include "kiln/scene/actions/ActionInterval.h"
#include "kiln/scene/main/Layer.h"
#include "kiln/scene/main/LayerColor.h"

#include <algorithm>

GameScene::ConveyorBox* GameScene::findConveyorRecord(kiln::Node* box)
{
    for (ConveyorBox& record : conveyorBoxes)
        if (record.box == box)
            return &record;
    return nullptr;
}

void GameScene::conveyorArrived(kiln::Node* box)
{
    if (ConveyorBox* record = findConveyorRecord(box))
        record->moving = false;
}

void GameScene::stepConveyors()
{
    std::vector<kiln::Node*> left; // boxes that left the belt during this pass
    const int workerCell = indexOf(playerCol, playerRow);
    // Nothing below appends records, so the references stay good through the pass.
    for (ConveyorBox& R : conveyorBoxes) {
        if (R.moving)
            continue;
        const int c = R.col + R.dir;
        if (c < 0 || c >= COLUMNS)
            continue;
        const int n = indexOf(c, R.row);
        if (n == workerCell)
            continue;
        const int k = grid[n];
        // Empty boxes never merge, on a belt no more than under the worker's push.
        const bool merge = k == R.kind && R.kind != EMPTY_BOX;
        if (!(k == FLOOR || k == HATCH || merge || isBelt(k)))
            continue;
        kiln::Node* target = merge ? objectAt(n) : nullptr;
        kiln::Node* box = R.box;
        const int p = indexOf(R.col, R.row);
        box->setTag(n);
        grid[p] = R.under;
        R.under = k;
        grid[n] = R.kind;
        R.col = c;
        auto* move = kiln::MoveTo::create(0.5f, kiln::Vec2(cellCentres[size_t(n)].x, box->getPositionY()));
        R.moving = true;
        box->stopAllActions();
        if (isBelt(k)) {
            box->runAction(kiln::Sequence::create(move, kiln::CallFuncN::create(this, &GameScene::conveyorArrived)));
        } else {
            left.push_back(box);
            if (merge) {
                const int m = registerMerge(box, target);
                // The absorbed box leaves with its own move; the worker's pending box is his alone.
                box->setTag(LEAVING_TAG);
                box->runAction(
                    kiln::Sequence::create(move, kiln::CallFuncN::create(this, &GameScene::removeAbsorbedBox)));
                applyMerge(cellCentres[size_t(n)], m);
            } else if (k == HATCH) {
                grid[n] = HATCH;
                kiln::Node* hatch = nullptr;
                for (kiln::Node* h : hatches)
                    if (h->getTag() == n)
                        hatch = h;
                openHatch(hatch);
                box->setUserData(hatch);
                box->setTag(LEAVING_TAG);
                ++boxesInFlight;
                box->runAction(kiln::Sequence::create(move, kiln::CallFuncN::create(this, &GameScene::sinkIntoHatch)));
            } else {
                box->runAction(move);
            }
        }
        // Stepped under the pause panel, the box waits there for the panel to close.
        if (pauseOverlay)
            box->pause();
    }
    if (!left.empty())
        conveyorBoxes.erase(std::remove_if(conveyorBoxes.begin(), conveyorBoxes.end(),
                                           [&left](const ConveyorBox& r) {
                                               return std::find(left.begin(), left.end(), r.box) != left.end();
                                           }),
                            conveyorBoxes.end());
}
